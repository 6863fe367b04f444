// Resources by module handle: registered tables, or the table a module exports by name.
#include <dlfcn.h>

#include "dos/modules.h"
#include "pm/internal.h"

namespace pm {
namespace {

// Guards both the registered table and the list of pointer marks.
std::mutex g_mutex;
// The table is allocated once and never deleted, so it stays usable to the end of the process.
std::map<HMODULE, const PLRESOURCES*>& registered() {
  static auto* table = new std::map<HMODULE, const PLRESOURCES*>;
  return *table;
}
std::vector<std::string>& pointer_marks() {
  static auto* marks = new std::vector<std::string>;
  return *marks;
}
// The handle's upper bits carry this tag and its low 24 bits hold the mark's index plus one.
constexpr HPOINTER kPointerTag = 0x50000000;

// A registered table wins over the module's own table. Otherwise the table is looked up by its
// exported symbol, and the result is null when there is neither.
const PLRESOURCES* resources_of(HMODULE hmod) {
  {
    std::lock_guard lock(g_mutex);
    auto it = registered().find(hmod);
    if (it != registered().end()) return it->second;
  }
  void* native = pl::dos::module_dl_handle(hmod);
  if (!native) return nullptr;
  return static_cast<const PLRESOURCES*>(dlsym(native, PL_RESOURCES_SYMBOL));
}

}  // namespace

const DLGT* find_dialog(HMODULE hmod, ULONG id) {
  const PLRESOURCES* res = resources_of(hmod);
  if (!res || !res->ppDialogs) return nullptr;
  // Null entries are skipped, and the first entry with a matching id wins.
  for (ULONG i = 0; i < res->cDialogs; ++i)
    if (res->ppDialogs[i] && res->ppDialogs[i]->id == id) return res->ppDialogs[i];
  return nullptr;
}

const MENUT* find_menu(HMODULE hmod, ULONG id) {
  const PLRESOURCES* res = resources_of(hmod);
  if (!res || !res->ppMenus) return nullptr;
  for (ULONG i = 0; i < res->cMenus; ++i)
    if (res->ppMenus[i] && res->ppMenus[i]->id == id) return res->ppMenus[i];
  return nullptr;
}

std::string pointer_mark_of(HMODULE hmod, ULONG id) {
  const PLRESOURCES* res = resources_of(hmod);
  for (ULONG i = 0; res && res->pPointers && i < res->cPointers; ++i)
    if (res->pPointers[i].id == id) return res->pPointers[i].pszMark ? res->pPointers[i].pszMark : "";
  return std::string();
}

std::string pointer_mark(HPOINTER hptr) {
  if ((hptr & ~0xFFFFFFull) != kPointerTag) return {};
  std::lock_guard lock(g_mutex);
  // Handle n maps to index n - 1. Low bits of 0 wrap to a huge index, which gives an empty string.
  size_t index = (hptr & 0xFFFFFF) - 1;
  return index < pointer_marks().size() ? pointer_marks()[index] : std::string();
}

}  // namespace pm

using namespace pm;

BOOL PlRegisterResources(HMODULE hmod, const PLRESOURCES* pres) {
  std::lock_guard lock(g_mutex);
  // A null table unregisters the module. The call always returns TRUE.
  if (pres) registered()[hmod] = pres;
  else registered().erase(hmod);
  return TRUE;
}

HPOINTER WinLoadPointer(HWND, HMODULE hmod, ULONG idres) {
  return win_call(HPOINTER{0}, [&]() -> HPOINTER {
    const PLRESOURCES* res = resources_of(hmod);
    if (!res || !res->pPointers) return 0;
    for (ULONG i = 0; i < res->cPointers; ++i) {
      if (res->pPointers[i].id != idres) continue;
      std::lock_guard lock(g_mutex);
      // Each load appends a new entry, so loading the same resource twice gives two distinct
      // handles. The first load returns the tag | 1.
      pointer_marks().push_back(res->pPointers[i].pszMark ? res->pPointers[i].pszMark : "");
      return kPointerTag | pointer_marks().size();
    }
    return 0;
  });
}

BOOL WinDestroyPointer(HPOINTER hptr) {
  // Only checks the tag. No entry is removed from the list of marks.
  return win_release(FALSE, [&]() -> BOOL { return (hptr & ~0xFFFFFFull) == kPointerTag; });
}
