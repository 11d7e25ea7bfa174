// The bundled Quarmel sample directory (examples/quarmel) reads as described in its README.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Cp1252.h"
#include "readers/Quarmel.h"

namespace vertek::readers {
namespace {

TEST(QuarmelSamplesTest, BundledDirectoryReads) {
    const std::filesystem::path dir =
        std::filesystem::path(VERTEK_SOURCE_DIR) / "examples" / "quarmel";
    TQuarmel q(dir);
    q.Leer();

    EXPECT_EQ(q.Nutrientes->Count(), 40);
    EXPECT_EQ((*q.Nutrientes)[0].Nombre, "Precio");
    EXPECT_EQ((*q.Nutrientes)[1].Nombre, "MS");
    EXPECT_EQ((*q.Nutrientes)[6].Unidad, "Mcal/kg");

    // 150 feeds in 152 records: the two deleted ones still take their numbers.
    ASSERT_EQ(q.Insumos->Count(), 150);
    EXPECT_EQ(platform::cp1252ToUtf8((*q.Insumos)[0].Nombre), "Silo de maíz");
    EXPECT_EQ((*q.Insumos)[149].Numero, 152);
    for (const auto& insumo : *q.Insumos) {
        EXPECT_FALSE(insumo.Valores->Empty()) << insumo.Nombre;
    }

    const auto& cat = (*q.Categorias)[0];
    EXPECT_EQ(cat.ListasN->Count(), 2);
    EXPECT_EQ(cat.ListasI->Count(), 2);
    EXPECT_EQ(platform::cp1252ToUtf8((*cat.ListasN)[0].Nombre), "NVacas alta producción");
    EXPECT_EQ(cat.RefsI->Count(), 150);
    EXPECT_EQ(cat.RefsN->Count(), 40);
    // Every restriction of a feed list names a feed that exists.
    for (const auto& lista : *cat.ListasI) {
        for (const auto& r : *lista.Restricciones) {
            EXPECT_GE(TRakImport::BuscarInsumo(*q.Insumos, r.Numero), 0) << r.Numero;
        }
    }
}

}  // namespace
}  // namespace vertek::readers
