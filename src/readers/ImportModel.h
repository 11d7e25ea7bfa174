#pragma once
// The import model: the in-memory picture of a source database between reading and writing.
//
// Every collection is an ordered list that owns its items; items are appended at the end in
// source order and addressed by 0-based position. Cross-references inside the model are the
// numbers (`Numero`) the source gave its nutrients and ingredients, never list positions;
// BuscarNutriente/BuscarInsumo resolve them (first match wins).
//
// A nested list is "absent" until a reader creates it: it is held through a std::unique_ptr
// that stays null until then. A new item has every number 0 and every text empty.
//
// Texts are the source's bytes (Windows-1252), unconverted. A bounded text field holds at most
// the number of bytes given next to it; readers cut longer values (CutText).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Error.h"

namespace vertek::readers {

// A position outside a list: "List index out of bounds (%d)".
class EListError : public vertek::Error {
public:
    explicit EListError(long index);
};

// An ordered list that owns its items. References to items stay valid while items are
// appended (the storage is a deque), so a reader can fill an item after appending it.
template <class T>
class TItemList {
public:
    TItemList() = default;
    TItemList(const TItemList&) = delete;
    TItemList& operator=(const TItemList&) = delete;
    TItemList(TItemList&&) = default;
    TItemList& operator=(TItemList&&) = default;

    // Appends a new item with every field at its default and returns it.
    T& Add() { return items_.emplace_back(); }

    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }

    // 0-based access; a position outside the list raises EListError.
    T& operator[](long index) { return items_[checked(index)]; }
    const T& operator[](long index) const { return items_[checked(index)]; }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::size_t checked(long index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) throw EListError(index);
        return static_cast<std::size_t>(index);
    }

    std::deque<T> items_;
};

// Bounds of the bounded text fields, in bytes.
inline constexpr std::size_t kNombreNutrienteMax = 25;
inline constexpr std::size_t kUnidadMax = 12;
inline constexpr std::size_t kNombreInsumoMax = 25;

// The first `bound` bytes of `text` (all of it when shorter).
inline std::string CutText(std::string_view text, std::size_t bound) {
    return std::string(text.substr(0, bound));
}

// A numbered value: a nutrient content inside an ingredient (Numero = nutrient number), or an
// ingredient amount inside a manual mix (Numero = ingredient number).
struct TValueItem {
    std::uint16_t Numero = 0;
    double Valor = 0;
};

struct TNutrienteItem {
    std::string Nombre;  // at most kNombreNutrienteMax bytes
    std::string Unidad;  // at most kUnidadMax bytes
    std::uint16_t Numero = 0;
};

struct TInsumoItem {
    std::string Nombre;  // at most kNombreInsumoMax bytes
    std::int8_t Redondeo = 0;
    std::uint16_t Numero = 0;
    std::unique_ptr<TItemList<TValueItem>> Valores;
};

struct TMezclaItem {
    std::string Nombre;
    std::unique_ptr<TItemList<TValueItem>> Valores;  // Numero = ingredient number
};

struct TRestriccionItem {
    std::uint16_t Numero = 0;  // ingredient (ListasI) or nutrient (ListasN) number
    double Minimo = 0;
    double Maximo = 0;  // 0 means no upper limit
};

struct TListaRestrItem {
    std::uint16_t Numero = 0;
    std::string Nombre;  // "N" or "I" followed by the source name
    std::unique_ptr<TItemList<TRestriccionItem>> Restricciones;
};

// A selection: an ingredient (RefsI) or nutrient (RefsN) chosen for a category.
struct TReferenciaItem {
    std::uint16_t Numero = 0;
};

struct TCategoriaItem {
    std::uint16_t Numero = 0;
    std::uint16_t NutPrecio = 0;  // number of the nutrient that holds the price
    std::uint16_t NutMS = 0;      // number of the nutrient that holds the dry matter
    std::string Nombre;
    std::uint8_t TCO = 0;
    std::unique_ptr<TItemList<TMezclaItem>> Mezclas;
    std::unique_ptr<TItemList<TListaRestrItem>> ListasI;
    std::unique_ptr<TItemList<TListaRestrItem>> ListasN;
    std::unique_ptr<TItemList<TReferenciaItem>> RefsI;
    std::unique_ptr<TItemList<TReferenciaItem>> RefsN;
};

using TNutrienteList = TItemList<TNutrienteItem>;
using TInsumoList = TItemList<TInsumoItem>;
using TValueList = TItemList<TValueItem>;
using TCategoriaList = TItemList<TCategoriaItem>;
using TMezclaList = TItemList<TMezclaItem>;
using TListaRestrList = TItemList<TListaRestrItem>;
using TRestriccionList = TItemList<TRestriccionItem>;
using TReferenciaList = TItemList<TReferenciaItem>;

// 0-based position of the first ingredient / nutrient whose Numero equals `numero`, or -1.
std::int32_t BuscarInsumo(const TInsumoList& insumos, std::uint16_t numero);
std::int32_t BuscarNutriente(const TNutrienteList& nutrientes, std::uint16_t numero);

}  // namespace vertek::readers
