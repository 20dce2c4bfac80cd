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

}  // namespace msg
