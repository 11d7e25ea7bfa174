/*
 * Builds the list-bounds error and the lookup of ingredients and nutrients by their Numero.
 */
#include "readers/ImportModel.h"

namespace vertek::readers {

EListError::EListError(long index)
    : vertek::Error("List index out of bounds (" + std::to_string(index) + ")") {}

namespace {

// Scans in list order, so with Numeros 7, 3, 7 a search for 7 gives 0. An empty list or no match
// gives -1.
template <class List>
std::int32_t findFirst(const List& list, std::uint16_t numero) {
    std::int32_t pos = 0;
    for (const auto& item : list) {
        if (item.Numero == numero) return pos;
        ++pos;
    }
    return -1;
}

}  // namespace

std::int32_t BuscarInsumo(const TInsumoList& insumos, std::uint16_t numero) {
    return findFirst(insumos, numero);
}

std::int32_t BuscarNutriente(const TNutrienteList& nutrientes, std::uint16_t numero) {
    return findFirst(nutrientes, numero);
}

}  // namespace vertek::readers
