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
int case_word_capitalize(int, int) { return notyet(); }
int case_word_lower(int, int) { return notyet(); }
int case_word_upper(int, int) { return notyet(); }
int count_words(int, int) { return notyet(); }
int delete_next_word(int, int) { return notyet(); }
int delete_previous_word(int, int) { return notyet(); }
int end_of_word(int, int) { return notyet(); }
int fill_paragraph(int, int) { return notyet(); }
int kill_paragraph(int, int) { return notyet(); }
int next_word(int, int) { return notyet(); }
int previous_word(int, int) { return notyet(); }
int wrap_word(int, int) { return notyet(); }

// ---- abbreviations (edit/abbrev.cpp)
int add_abbrev(int, int) { return notyet(); }
int define_abbrevs(int, int) { return notyet(); }
int delete_abbrev(int, int) { return notyet(); }
int describe_abbrevs(int, int) { return notyet(); }
int insert_abbrevs(int, int) { return notyet(); }
int kill_abbrevs(int, int) { return notyet(); }

// ---- tags (files/tags.cpp)

// ---- shell commands (files/spawn.cpp)

// ---- support hooks
int ab_save(int) { return TRUE; }
int ab_expand() { return FALSE; }
int ab_quick() { return FALSE; }
int inword() { return FALSE; }
int isinword(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }
