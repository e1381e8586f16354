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

// ---- kill ring (text/kill.cpp)
int cycle_ring(int, int) { return notyet(); }
int delete_kill_ring(int, int) { return notyet(); }
int yank(int, int) { return notyet(); }
int yank_pop(int, int) { return notyet(); }

// ---- buffer commands (text/buffer.cpp)
int delete_buffer(int, int) { return notyet(); }
int list_buffers(int, int) { return notyet(); }
int name_buffer(int, int) { return notyet(); }
int next_buffer(int, int) { return notyet(); }
int pop_buffer(int, int) { return notyet(); }
int select_buffer(int, int) { return notyet(); }
int unmark_buffer(int, int) { return notyet(); }

// ---- undo (text/undo.cpp)
int delete_undos(int, int) { return notyet(); }
int list_undos(int, int) { return notyet(); }
int undo(int, int) { return notyet(); }

// ---- windows (display/window.cpp)
int change_screen_column(int, int) { return notyet(); }
int change_screen_row(int, int) { return notyet(); }
int change_screen_size(int, int) { return notyet(); }
int change_screen_width(int, int) { return notyet(); }
int clear_and_redraw(int, int) { return notyet(); }
int delete_other_windows(int, int) { return notyet(); }
int delete_window(int, int) { return notyet(); }
int grow_window(int, int) { return notyet(); }
int move_window_down(int, int) { return notyet(); }
int move_window_up(int, int) { return notyet(); }
int next_window(int, int) { return notyet(); }
int previous_window(int, int) { return notyet(); }
int redraw_display(int, int) { return notyet(); }
int resize_window(int, int) { return notyet(); }
int restore_window(int, int) { return notyet(); }
int save_window(int, int) { return notyet(); }
int scroll_next_down(int, int) { return notyet(); }
int scroll_next_up(int, int) { return notyet(); }
int shrink_window(int, int) { return notyet(); }
int split_current_window(int, int) { return notyet(); }

// ---- screens (display/screen.cpp)
int cycle_screens(int, int) { return notyet(); }
int delete_screen(int, int) { return notyet(); }
int find_screen(int, int) { return notyet(); }
int list_screens(int, int) { return notyet(); }
int rename_screen(int, int) { return notyet(); }

// ---- mouse (display/mouse.cpp)
int mouse_move(int, int) { return notyet(); }
int mouse_move_down(int, int) { return notyet(); }
int mouse_move_up(int, int) { return notyet(); }
int mouse_region_down(int, int) { return notyet(); }
int mouse_region_up(int, int) { return notyet(); }
int mouse_resize_screen(int, int) { return notyet(); }

// ---- incremental search (command/isearch.cpp)
int incremental_search(int, int) { return notyet(); }
int reverse_incremental_search(int, int) { return notyet(); }

// ---- binding commands (command/bind.cpp)
int apropos(int, int) { return notyet(); }
int bind_to_key(int, int) { return notyet(); }
int describe_bindings(int, int) { return notyet(); }
int describe_key(int, int) { return notyet(); }
int macro_to_key(int, int) { return notyet(); }
int unbind_key(int, int) { return notyet(); }

// ---- motion and marks (edit/basic.cpp)
int beginning_of_file(int, int) { return notyet(); }
int beginning_of_line(int, int) { return notyet(); }
int end_of_file(int, int) { return notyet(); }
int end_of_line(int, int) { return notyet(); }
int exchange_point_and_mark(int, int) { return notyet(); }
int goto_line(int, int) { return notyet(); }
int goto_mark(int, int) { return notyet(); }
int next_line(int, int) { return notyet(); }
int next_page(int, int) { return notyet(); }
int next_paragraph(int, int) { return notyet(); }
int previous_line(int, int) { return notyet(); }
int previous_page(int, int) { return notyet(); }
int previous_paragraph(int, int) { return notyet(); }
int remove_mark(int, int) { return notyet(); }
int set_mark(int, int) { return notyet(); }

// ---- editing commands (edit/random.cpp)
int add_global_mode(int, int) { return notyet(); }
int add_mode(int, int) { return notyet(); }
int buffer_position(int, int) { return notyet(); }
int clear_message_line(int, int) { return notyet(); }
int delete_blank_lines(int, int) { return notyet(); }
int delete_global_mode(int, int) { return notyet(); }
int delete_mode(int, int) { return notyet(); }
int delete_next_character(int, int) { return notyet(); }
int delete_previous_character(int, int) { return notyet(); }
int detab_region(int, int) { return notyet(); }
int entab_region(int, int) { return notyet(); }
int goto_matching_fence(int, int) { return notyet(); }
int handle_tab(int, int) { return notyet(); }
int insert_string(int, int) { return notyet(); }
int kill_to_end_of_line(int, int) { return notyet(); }
int newline(int, int) { return notyet(); }
int newline_and_indent(int, int) { return notyet(); }
int open_line(int, int) { return notyet(); }
int overwrite_string(int, int) { return notyet(); }
int writemsg(int, int) { return notyet(); }
int quote_character(int, int) { return notyet(); }
int transpose_characters(int, int) { return notyet(); }
int trim_region(int, int) { return notyet(); }

// ---- regions (edit/region.cpp)
int case_region_lower(int, int) { return notyet(); }
int case_region_upper(int, int) { return notyet(); }
int copy_region(int, int) { return notyet(); }
int indent_region(int, int) { return notyet(); }
int kill_region(int, int) { return notyet(); }
int narrow_to_region(int, int) { return notyet(); }
int undent_region(int, int) { return notyet(); }
int widen_from_region(int, int) { return notyet(); }

// ---- words and paragraphs (edit/word.cpp)

// ---- abbreviations (edit/abbrev.cpp)

// ---- search (search/search.cpp)
int hunt_backward(int, int) { return notyet(); }
int hunt_forward(int, int) { return notyet(); }
int search_forward(int, int) { return notyet(); }
int search_reverse(int, int) { return notyet(); }

// ---- replace (search/replace.cpp)
int query_replace_string(int, int) { return notyet(); }
int replace_string(int, int) { return notyet(); }

// ---- variables (language/eval.cpp)
int describe_variables(int, int) { return notyet(); }
int display(int, int) { return notyet(); }
int global(int, int) { return notyet(); }
int local(int, int) { return notyet(); }
int set(int, int) { return notyet(); }

// ---- functions (language/eval.cpp)
int describe_functions(int, int) { return notyet(); }

// ---- command lines and procedures (language/exec.cpp)
int execute_buffer(int, int) { return notyet(); }
int execute_command_line(int, int) { return notyet(); }
int execute_file(int, int) { return notyet(); }
int execute_named_command(int, int) { return notyet(); }
int execute_procedure(int, int) { return notyet(); }
int store_procedure(int, int) { return notyet(); }

// ---- start-up and help (language/exec.cpp)
int help(int, int) { return notyet(); }

// ---- file commands (files/file.cpp)
int append_file(int, int) { return notyet(); }
int change_file_name(int, int) { return notyet(); }
int find_file(int, int) { return notyet(); }
int insert_file(int, int) { return notyet(); }
int read_file(int, int) { return notyet(); }
int save_file(int, int) { return notyet(); }
int show_files(int, int) { return notyet(); }
int view_file(int, int) { return notyet(); }
int write_file(int, int) { return notyet(); }

// ---- encryption (files/crypt.cpp)
int set_encryption_key(int, int) { return notyet(); }

// ---- tags (files/tags.cpp)
// Visiting a file; goes when file.cpp defines it.
int getfile(const char *, int) { return FALSE; }

// ---- shell commands (files/spawn.cpp)

// ---- support hooks
int macarg(char *tok, int) { tok[0] = 0; return FALSE; }
int dobuf(Buffer *) { return notyet(); }
int startup(const char *) { return FALSE; }
int setvar_by_name(const char *, const char *) { return FALSE; }
void varinit() {}
int hunt_init_pattern(const char *) { return FALSE; }
int nextarg(const char *, char *buffer, int, int) { buffer[0] = 0; return FALSE; }
int readin(const char *, int) { return FALSE; }
void ecrypt(char *, unsigned) {}
int mlyesno(const char *) { return FALSE; }
int mlreply(const char *, char *buf, int) { buf[0] = 0; return FALSE; }
int insbrace(int n, int c) { return linsert(n, c); }
int inspound() { return linsert(1, '#'); }
int fmatch(int) { return TRUE; }
int undo_op() { return FALSE; }
int makelist(int) { return FALSE; }
// Weak so that the real pop-up of the window code replaces it.
[[gnu::weak]] int wpopup(Buffer *) { return notyet(); }
