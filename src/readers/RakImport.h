#pragma once
// TRakImport: reads a RAK file (the single-file database of the older generation) into the
// import model; TQuarmel derives from it and overrides the four reading steps.
//
// Use: construct with the source path; if Error is set the source could not be opened and the
// reader holds no lists. Otherwise call Leer(), which fills the model or raises with Error left
// set (whatever was appended before the failure stays in the lists).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "readers/FileStream.h"
#include "readers/ImportModel.h"
#include "readers/Real48.h"

namespace vertek::readers {

// A malformed RAK file: "Error al leer archivo RAK - <section>".
class ERakFormat : public vertek::Error {
public:
    explicit ERakFormat(const std::string& section);
};

class TRakImport {
public:
    // Opens the RAK file and reads its leading text. Never raises: a failure (typically the
    // file-open error) sets Error and is kept in OpenError() for the caller's message.
    explicit TRakImport(const std::filesystem::path& archivo);
    virtual ~TRakImport();
    TRakImport(const TRakImport&) = delete;
    TRakImport& operator=(const TRakImport&) = delete;

    // Sets Error, runs LeerCabecera, LeerNutrientes, LeerInsumos and LeerCategorias in this
    // order, then clears Error. Nothing is caught: an exception propagates with Error set.
    void Leer();

    // First position whose Numero equals `numero`, or -1.
    static std::int32_t BuscarInsumo(const TInsumoList& insumos, std::uint16_t numero) {
        return readers::BuscarInsumo(insumos, numero);
    }
    static std::int32_t BuscarNutriente(const TNutrienteList& nutrientes, std::uint16_t numero) {
        return readers::BuscarNutriente(nutrientes, numero);
    }

    // The message of the failure that set Error during construction (empty otherwise).
    const std::string& OpenError() const { return openError_; }

    // The source stream: the RAK file from construction to destruction (TQuarmel: NUTRIENT.DAT
    // while it reads nutrients). Null when it could not be opened.
    std::unique_ptr<TFileStream> Archivo;
    bool Error = false;
    std::unique_ptr<TNutrienteList> Nutrientes;  // absent until LeerNutrientes
    std::unique_ptr<TInsumoList> Insumos;        // absent until LeerInsumos
    std::unique_ptr<TCategoriaList> Categorias;  // absent until LeerCategorias
    std::int16_t Cabecera1 = 0;
    std::uint16_t CatActual = 0;  // position in Categorias of the current category
    std::uint8_t Cabecera2 = 0;
    std::int32_t Cabecera3 = 0;
    std::uint8_t Cabecera4 = 0;
    std::int32_t NutPrecio = 0;  // price nutrient number of the current category
    std::int32_t NutMS = 0;      // dry-matter nutrient number of the current category

protected:
    // For readers of other sources: opens nothing and leaves Error clear.
    TRakImport();

    // The reading steps, in the order Leer calls them last: LeerCabecera runs first.
    virtual void LeerNutrientes();
    virtual void LeerInsumos();
    virtual void LeerCategorias();
    virtual void LeerCabecera();

private:
    // Stream primitives. None checks for the end of the file: a number read past the end is 0;
    // a text whose length byte lies past the end is empty; a text cut short keeps its stored
    // length with the missing bytes zero.
    std::string LeerTexto();
    std::uint16_t LeerWord();
    std::int16_t LeerSmallint();
    std::uint8_t LeerByte();
    std::int32_t LeerLongint();
    double LeerReal();
    void Saltar(int bytes);

    // Reads a tag and raises ERakFormat(section) when it is not `expected`.
    void ComprobarTag(std::uint16_t expected, const char* section);
    // Reads a collection header with the given tag; returns its count (<= 0: no records).
    int LeerColeccion(std::uint16_t tag, const char* section);

    void LeerNutriente(TNutrienteItem& item);
    void LeerInsumo(TInsumoItem& item);
    void LeerValores(TValueList& valores, int count);
    void LeerCategoria(TCategoriaItem& item);
    void LeerMezcla(TMezclaItem& item);
    void LeerListas(TListaRestrList& listas, const char* section, char prefijo);
    void LeerLista(TListaRestrItem& item, char prefijo);
    void LeerRefs(TReferenciaList& refs, const char* section);

    std::string openError_;
};

}  // namespace vertek::readers
