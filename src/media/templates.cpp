#include "media/templates.h"

#include <cstddef>

#define FERRULE_TEMPLATE(sym)            \
  extern const unsigned char sym[];      \
  extern const std::size_t sym##_size;
FERRULE_TEMPLATE(kTemplate_6)
FERRULE_TEMPLATE(kTemplate_7_0)
FERRULE_TEMPLATE(kTemplate_7_1)
FERRULE_TEMPLATE(kTemplate_8)
FERRULE_TEMPLATE(kTemplate_9)
FERRULE_TEMPLATE(kTemplate_10)
FERRULE_TEMPLATE(kTemplate_11)
FERRULE_TEMPLATE(kTemplate_13)
FERRULE_TEMPLATE(kTemplate_14)
FERRULE_TEMPLATE(kTemplate_15)
FERRULE_TEMPLATE(kTemplate_16)
FERRULE_TEMPLATE(kTemplate_17)
FERRULE_TEMPLATE(kTemplate_18)
FERRULE_TEMPLATE(kTemplate_19)
FERRULE_TEMPLATE(kTemplate_20)
FERRULE_TEMPLATE(kTemplate_21)
FERRULE_TEMPLATE(kTemplate_22)
FERRULE_TEMPLATE(kTemplate_23)
#undef FERRULE_TEMPLATE

namespace ferrule {

namespace {

struct Template {
  int major;
  int sub;  // -1: any subversion
  const char* name;
  const unsigned char* bytes;
  const std::size_t* size;
};

#define FERRULE_ENTRY(major, sub, name, sym) {major, sub, name, sym, &sym##_size}
const Template kTemplates[] = {
    FERRULE_ENTRY(6, -1, "6", kTemplate_6),     FERRULE_ENTRY(7, 0, "7.0", kTemplate_7_0),
    FERRULE_ENTRY(7, -1, "7.1", kTemplate_7_1), FERRULE_ENTRY(8, -1, "8", kTemplate_8),
    FERRULE_ENTRY(9, -1, "9", kTemplate_9),     FERRULE_ENTRY(10, -1, "10", kTemplate_10),
    FERRULE_ENTRY(11, -1, "11", kTemplate_11),  FERRULE_ENTRY(13, -1, "13", kTemplate_13),
    FERRULE_ENTRY(14, -1, "14", kTemplate_14),  FERRULE_ENTRY(15, -1, "15", kTemplate_15),
    FERRULE_ENTRY(16, -1, "16", kTemplate_16),  FERRULE_ENTRY(17, -1, "17", kTemplate_17),
    FERRULE_ENTRY(18, -1, "18", kTemplate_18),  FERRULE_ENTRY(19, -1, "19", kTemplate_19),
    FERRULE_ENTRY(20, -1, "20", kTemplate_20),  FERRULE_ENTRY(21, -1, "21", kTemplate_21),
    FERRULE_ENTRY(22, -1, "22", kTemplate_22),  FERRULE_ENTRY(23, -1, "23", kTemplate_23),
};
#undef FERRULE_ENTRY

// The first entry that matches: 7.0 comes before the 7.x catch-all.
const Template* FindTemplate(int majorVersion, int subVersion) {
  for (const Template& t : kTemplates) {
    if (t.major == majorVersion && (t.sub < 0 || t.sub == subVersion)) return &t;
  }
  return nullptr;
}

}  // namespace

std::string_view SetupTemplate(int majorVersion, int subVersion) {
  const Template* t = FindTemplate(majorVersion, subVersion);
  if (!t) return {};
  return {reinterpret_cast<const char*>(t->bytes), *t->size};
}

std::string SetupTemplateName(int majorVersion, int subVersion) {
  const Template* t = FindTemplate(majorVersion, subVersion);
  return t ? t->name : "";
}

}  // namespace ferrule
