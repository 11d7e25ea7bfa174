/*
 * Checks the import-model containers. BuscarNutriente and TRakImport::BuscarInsumo give the index
 * of the first item with a given number, or -1. Add returns a reference that stays valid while
 * more items are appended. Indexing out of range throws EListError naming the index. A new item
 * starts with zero numbers, an empty name and null sublists.
 */
#include <gtest/gtest.h>

#include "readers/ImportModel.h"
#include "readers/RakImport.h"
#include "support/RakWriter.h"

using namespace vertek::readers;

TEST(ImportModel, BuscarFindsTheFirstMatchOrMinusOne) {
    TNutrienteList nutrientes;
    EXPECT_EQ(BuscarNutriente(nutrientes, 0), -1);
    vertek::test::AddNutriente(nutrientes, "A", "", 7);
    vertek::test::AddNutriente(nutrientes, "B", "", 3);
    // C repeats number 7, so the search must return the first match, A at index 0.
    vertek::test::AddNutriente(nutrientes, "C", "", 7);
    EXPECT_EQ(BuscarNutriente(nutrientes, 7), 0);
    EXPECT_EQ(BuscarNutriente(nutrientes, 3), 1);
    EXPECT_EQ(BuscarNutriente(nutrientes, 4), -1);

    TInsumoList insumos;
    EXPECT_EQ(TRakImport::BuscarInsumo(insumos, 1), -1);
    vertek::test::AddInsumo(insumos, "X", 0, 65535);
    // Y and Z share number 2, so index 1 (Y) is expected.
    vertek::test::AddInsumo(insumos, "Y", 0, 2);
    vertek::test::AddInsumo(insumos, "Z", 0, 2);
    EXPECT_EQ(TRakImport::BuscarInsumo(insumos, 2), 1);
    EXPECT_EQ(TRakImport::BuscarInsumo(insumos, 65535), 0);
    EXPECT_EQ(TRakImport::BuscarInsumo(insumos, 0), -1);
}

TEST(ImportModel, ListsKeepOrderAndReferencesAndCheckPositions) {
    TValueList valores;
    TValueItem& first = valores.Add();
    first.Numero = 1;
    // 1000 appends come after first was taken, and first is read afterwards, so Add must not move
    // items already in the list.
    for (int i = 0; i < 1000; ++i) valores.Add().Numero = static_cast<std::uint16_t>(i + 2);
    EXPECT_EQ(first.Numero, 1);  // still valid after many appends
    EXPECT_EQ(valores[1000].Numero, 1001);
    EXPECT_EQ(valores.Count(), 1001);
    try {
        (void)valores[1001];
        FAIL();
    } catch (const EListError& e) {
        // The message carries the offending index.
        EXPECT_STREQ(e.what(), "List index out of bounds (1001)");
    }
    EXPECT_THROW((void)valores[-1], EListError);
}

TEST(ImportModel, NewItemsAreEmpty) {
    TCategoriaList list;
    const TCategoriaItem& c = list.Add();
    EXPECT_EQ(c.Numero + c.NutPrecio + c.NutMS + c.TCO, 0);
    EXPECT_TRUE(c.Nombre.empty());
    EXPECT_EQ(c.Mezclas, nullptr);
    EXPECT_EQ(c.RefsN, nullptr);
}
