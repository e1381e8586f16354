// Commands and hooks not built yet. Each group goes away as its
// subsystem lands; until then the command refuses with a message.
#include "command/commands.h"
#include "command/input.h"
#include "command/main.h"
#include "edit/edit.h"
#include "files/files.h"
#include "language/language.h"
#include "search/search.h"
#include "text/text.h"



// ---- words and paragraphs (edit/word.cpp)

// ---- abbreviations (edit/abbrev.cpp)

// ---- tags (files/tags.cpp)

// ---- shell commands (files/spawn.cpp)

// ---- support hooks
