// The design-time settings of the container modules: the archive component, the file dialogs
// and the TLK module's two table components.

#include "container/Container.h"

namespace vertek::container {

namespace {

// Both dialogs of Tdmtld share this filter. Entries alternate a description and its pattern,
// separated by '|'.
const char* const kTldFilter = "Archivo Tolvan (*.tld)|*.tld|Todos los archivos (*.*)|*.*";

}  // namespace

// Delegates to the two-argument constructor with WorkRoot() as the working root.
Tdmtld::Tdmtld(archive::ArchiverPrompt& prompt) : Tdmtld(prompt, WorkRoot()) {}

Tdmtld::Tdmtld(archive::ArchiverPrompt& prompt, std::filesystem::path workRoot)
    : prompt_(prompt), workRoot_(std::move(workRoot)) {
    archive::setContainerSettings(ArcTLD);
    // The archiver prompts through userPrompt_, a member, rather than through the prompt passed
    // in.
    ArcTLD.SetPrompt(&userPrompt_);
    // The handler captures this, so it must not be called after the module is destroyed.
    ArcTLD.OnError = [this](archive::TArchiverRoot& sender, const std::exception& e,
                            const archive::TFileEntry& entry, archive::TErrorAction& action) {
        ArcTLDError(sender, e, entry, action);
    };

    sdTLD.DefaultExt = "tld";
    sdTLD.Filter = kTldFilter;
    sdTLD.Options = {"ofOverwritePrompt", "ofHideReadOnly", "ofPathMustExist", "ofEnableSizing"};

    odTLD.DefaultExt = "tld";
    odTLD.Filter = kTldFilter;
    odTLD.Title = "Abrir base de datos";
    odTLD.Options = {"ofHideReadOnly", "ofPathMustExist", "ofFileMustExist", "ofEnableSizing"};

    // Opens refuse databases of unrecognised versions until a caller turns this off.
    CheckVersion = true;
}

// The base constructor sets up the .tld design first, and DesignTlk then overrides part of it.
Tdmtlk::Tdmtlk(archive::ArchiverPrompt& prompt) : Tdmtld(prompt) { DesignTlk(); }

Tdmtlk::Tdmtlk(archive::ArchiverPrompt& prompt, std::filesystem::path workRoot)
    : Tdmtld(prompt, std::move(workRoot)) {
    DesignTlk();
}

// Only the fields set here change. The rest, such as sdTLD's DefaultExt and both dialogs' Options,
// keep the values Tdmtld's constructor gave them.
void Tdmtlk::DesignTlk() {
    sdTLD.Filter = "Archivo Tolvan para Vacas(*.tlk)|*.tlk|Todos los archivos (*.*)|*.*";
    sdTLD.Title = "Guardar Base de datos de Tolvan para Vacas";

    odTLD.DefaultExt = "tlk";
    odTLD.Filter =
        "Archivo Tolvan para Vacas (*.tlk)|*.tlk|Archivo Tolvan 3.0 (*.tld)|*.tld|"
        "Todos los archivos (*.*)|*.*";
    odTLD.Title = "Abrir base de datos de Tolvan para Vacas";

    // Each field entry gives the component name, field name, field type, size (0 for types without
    // one) and a flag set only on the auto-increment Codigo.
    tabNC = {"dbTolvan",
             "NUTCLA",
             "ttParadox",
             "Codigo",
             {{"tabNCCodigo", "Codigo", "ftAutoInc", 0, true},
              {"tabNCNombre", "Nombre", "ftString", 25, false},
              {"tabNCIdNut", "IdNut", "ftInteger", 0, false}}};
    tabTI = {"dbTolvan",
             "TI",
             "ttParadox",
             "",
             {{"tabTICodigo", "Codigo", "ftAutoInc", 0, true},
              {"tabTINombre", "Nombre", "ftString", 15, false}}};
}

}  // namespace vertek::container
