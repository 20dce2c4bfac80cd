/*
 * Expands the header's two X-macro lists into constant row tables, one row per entry in list
 * order, and returns each table as a span over static storage.
 */
#include "foundation/MessageIds.h"

namespace msg {

namespace {

constexpr Row kRows[] = {
#define PLEXAR_MESSAGE_ROW(name, id, texts) {id, #name, texts},
    PLEXAR_MESSAGES(PLEXAR_MESSAGE_ROW)
#undef PLEXAR_MESSAGE_ROW
};

}  // namespace

std::span<const Row> All() {
  return kRows;
}

namespace label {

namespace {

constexpr Row kRows[] = {
#define PLEXAR_TYPE_LABEL_ROW(name, id) {id, #name, 0},
    PLEXAR_TYPE_LABELS(PLEXAR_TYPE_LABEL_ROW)
#undef PLEXAR_TYPE_LABEL_ROW
};

}  // namespace

std::span<const Row> All() {
  return kRows;
}

}  // namespace label

}  // namespace msg
