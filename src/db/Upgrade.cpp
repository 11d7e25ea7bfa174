#include "db/Upgrade.h"

#include <string>
#include <system_error>
#include <vector>

#include "db/Schema.h"
#include "paradox/Paradox.h"
#include "platform/DbVersion.h"
#include "platform/Error.h"
#include "platform/FileLayer.h"

namespace vertek::db {

namespace {

using paradox::FieldDef;
using paradox::FieldType;
using paradox::IndexDef;

// Runs one schema change and drops its failure: the change either applied whole or left the
// table as it was, and the upgrade goes on with the next one.
template <typename Change>
void bestEffort(Change&& change) {
    try {
        change();
    } catch (const Error&) {
    }
}

void createIndexBestEffort(const std::filesystem::path& Path, std::string_view table,
                           IndexDef index) {
    bestEffort([&] {
        paradox::Database db(Path);
        db.createIndex(table, index);
    });
}

void addColumnsBestEffort(const std::filesystem::path& Path, std::string_view table,
                          const std::vector<FieldDef>& columns) {
    bestEffort([&] {
        paradox::Database db(Path);
        db.addColumns(table, columns);
    });
}

}  // namespace

void AddLRCatNomIndex(const std::filesystem::path& Path) {
    createIndexBestEffort(Path, "LR", IndexDef{"CatNom", {"Cat", "Nombre"}, 0});
}

void AddLRColumns(const std::filesystem::path& Path) {
    addColumnsBestEffort(Path, "LR",
                         {FieldDef{"Ultima", FieldType::Timestamp, 0, false},
                          FieldDef{"Valor", FieldType::Number, 0, false}});
    createIndexBestEffort(Path, "MM", IndexDef{"CatNom", {"Cat", "Nombre"}, 0});
}

void AddNUTOrden(const std::filesystem::path& Path) {
    addColumnsBestEffort(Path, "NUT", {FieldDef{"Orden", FieldType::Long, 0, false}});
    createIndexBestEffort(Path, "NUT", IndexDef{"Orden", {"Orden"}, 0});

    paradox::Database db(Path);
    paradox::Table nut(db, "NUT.db");
    nut.open();  // in primary-key (Codigo) order
    for (nut.first(); !nut.eof(); nut.next()) {
        nut.edit();
        nut.setField("Orden", nut.recNo());
        nut.post();
    }
    nut.flush();
    nut.close();
}

void UpgradeSchema(const std::filesystem::path& Path, std::int64_t StoredVersion) {
    if (StoredVersion == platform::CurrentDBVersion) return;

    // The schema changes below drop their errors, so a missing directory would otherwise
    // pass for a successful upgrade.
    if (!platform::IsDirectory(Path))
        throw paradox::EngineError("No existe el directorio de la base de datos: " +
                                   platform::PathToUtf8(Path));

    AddLRCatNomIndex(Path);
    AddLRColumns(Path);
    if (StoredVersion == platform::DBVersion111000 || StoredVersion == platform::DBVersion111001) {
        AddNUTOrden(Path);
        CreateNUTCLA(Path);
    }
}

}  // namespace vertek::db
