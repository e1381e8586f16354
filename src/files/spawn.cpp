// Leaving the editor for the system: a shell, one command line, a command's
// output in the buffer "command", a buffer passed through a filter, and
// suspension. The work files live in private temporary files, never in the
// current directory.
#include "files/files.h"

#include "command/commands.h"
#include "command/input.h"
#include "command/main.h"
#include "display/display.h"
#include "display/term.h"
#include "text/text.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Work files alive right now, so that the fatal path of callout can remove
// them too (exit skips destructors).
static WorkFile *liveworks[4] = {};

WorkFile::WorkFile()
{
    for (WorkFile *&slot : liveworks)
        if (slot == nullptr) {
            slot = this;
            break;
        }
}

WorkFile::~WorkFile()
{
    drop();
    for (WorkFile *&slot : liveworks)
        if (slot == this)
            slot = nullptr;
}

void WorkFile::drop()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    if (name[0])
        ::unlink(name);
    name[0] = 0;
}

// Makes the file with mkstemp (O_EXCL, mode 0600) in dir; FALSE when the
// name does not fit or the file cannot be made.
static int workfile_in(WorkFile &wf, const char *dir)
{
    std::size_t dlen = std::strlen(dir);
    while (dlen > 1 && dir[dlen - 1] == '/')
        --dlen;
    static const char tail[] = "/kadreXXXXXX";
    if (dlen == 0 || dlen + sizeof tail > sizeof wf.name)
        return FALSE;
    std::memcpy(wf.name, dir, dlen);
    std::memcpy(wf.name + dlen, tail, sizeof tail);
    int fd = mkstemp(wf.name);
    if (fd < 0) {
        wf.name[0] = 0;
        return FALSE;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    wf.fd = fd;
    return TRUE;
}

int WorkFile::make()
{
    drop();
    const char *dir = std::getenv("TMPDIR");
    if (dir && *dir && workfile_in(*this, dir))
        return TRUE;
    return workfile_in(*this, "/tmp");
}

int shquote(char *out, int size, const char *s)
{
    int n = 0;
    auto put = [&](const char *t) {
        int len = static_cast<int>(std::strlen(t));
        if (n + len >= size)
            return false;
        std::memcpy(out + n, t, static_cast<std::size_t>(len));
        n += len;
        return true;
    };
    bool ok = size > 0 && put("'");
    for (; ok && *s; ++s) {
        char one[2] = {*s, 0};
        ok = put(*s == '\'' ? "'\\''" : one);
    }
    ok = ok && put("'");
    if (size > 0)
        out[ok ? n : 0] = 0;
    return ok ? TRUE : FALSE;
}

// Room for a quoted work-file name (every byte a quote at worst) and for a
// command line with two of them.
static constexpr int QNAME = 4 * NFILEN + 4;
static constexpr int CMDMAX = NFILEN + 2 * QNAME + 16;

// The command line grouped so that every part of it is redirected, then the
// redirections with the quoted work-file names. The newline ends a comment
// the user may have typed. FALSE when it does not fit.
static int redirect(char *cmd, int size, const char *line, const WorkFile *in,
                    const WorkFile &out)
{
    char qin[QNAME], qout[QNAME];
    if (!shquote(qout, sizeof qout, out.name))
        return FALSE;
    if (in && !shquote(qin, sizeof qin, in->name))
        return FALSE;
    int n = in ? std::snprintf(cmd, static_cast<std::size_t>(size), "{ %s\n} <%s >%s", line, qin, qout)
               : std::snprintf(cmd, static_cast<std::size_t>(size), "{ %s\n} >%s", line, qout);
    return n > 0 && n < size ? TRUE : FALSE;
}

// Shows "[End]" under a command's output and waits for a key, in raw
// mode but on the screen the command wrote to, so that its output stays
// in view until the key comes.
static void endwait()
{
    term_lent = TRUE;
    if (ttraw(TRUE) == 0) {
        for (const char *p = "[End]"; *p; ++p)
            term.put_char(*p);
        term.flush();
        ttgetc();
        // The shell's prompt comes on a line of its own after the editor.
        term.put_char('\r');
        term.put_char('\n');
        term.flush();
        ttraw(FALSE);
    }
    term_lent = FALSE;
}

static int callout_run(const char *cmd, bool waitkey)
{
    term.move(term.rows, 0);
    term.flush();
    term.kbd_close();
    ttclose();

    int status = std::system(cmd);
    shell_ran = TRUE;            // the command may have changed files being edited
    if (waitkey)
        endwait();

    sgarbf = TRUE;
    ttrow = ttcol = 1000;        // where the command left the cursor is unknown
    term.kbd_open();
    if (ttopen() != 0) {
        for (WorkFile *wf : liveworks)
            if (wf)
                wf->drop();
        recover_all();           // the changed buffers are kept, as after a hang-up
        std::printf("** Error reopening terminal device **\n");
        std::fflush(stdout);
        std::exit(1);
    }
    term_follow();               // the terminal may have changed size meanwhile
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TRUE : FALSE;
}

int callout(const char *cmd) { return callout_run(cmd, false); }

// Reads a command line after prompt into line (NFILEN bytes).
static int askline(const char *prompt, char *line)
{
    line[0] = 0;
    return mlreply(prompt, line, NFILEN);
}

int i_shell(int, int)
{
    if (restflag)
        return resterr();
    // $SHELL names one program: it is quoted, so that blanks or shell
    // syntax in its path are never split or run.
    const char *sh = std::getenv("SHELL");
    char qsh[QNAME];
    if (!shquote(qsh, sizeof qsh, sh && *sh ? sh : "/bin/sh"))
        return FALSE;
    return callout(qsh);
}

int shell_command(int, int)
{
    if (restflag)
        return resterr();
    char line[NFILEN];
    int s = askline("!", line);
    if (s != TRUE)
        return s;
    return callout_run(line, !clexec);
}

int execute_program(int f, int n) { return shell_command(f, n); }

// Takes the buffer "command" off the current screen and deletes it. When
// the current window shows it and is not alone, that window goes first, so
// that running the command twice in a row replaces the old output.
static int drop_command_buffer(Buffer *bp)
{
    bool shown = false;
    for (Window *wp = wheadp; wp; wp = wp->next)
        shown = shown || wp->buffer == bp;
    if (shown) {
        if (curwp->buffer == bp && wheadp->next != nullptr)
            delete_window(FALSE, 1);
        delete_other_windows(FALSE, 1);
    }
    return zotbuf(bp) == TRUE ? TRUE : FALSE;
}

int pipe_run(const char *line)
{
    Buffer *bp = bfind("command", FALSE, 0);
    if (bp && !drop_command_buffer(bp))
        return FALSE;

    WorkFile out;
    char cmd[CMDMAX];
    if (!out.make() || !redirect(cmd, sizeof cmd, line, nullptr, out))
        return FALSE;
    ::close(out.fd);
    out.fd = -1;
    if (callout(cmd) != TRUE)
        return FALSE;

    if (split_current_window(FALSE, 1) != TRUE)
        return FALSE;
    bp = bfind("command", TRUE, 0);
    if (bp == nullptr || swbuffer(bp) != TRUE)
        return FALSE;
    int s = readin(out.name, FALSE);
    bp->file_name[0] = 0;      // the work file is gone: nothing to write back to
    if (s != TRUE)
        return FALSE;
    bp->modes |= MODE_VIEW;
    upmode();
    return TRUE;
}

int pipe_command(int, int)
{
    if (restflag)
        return resterr();
    char line[NFILEN];
    int s = askline("@", line);
    if (s != TRUE)
        return s;
    return pipe_run(line);
}

// Writes every line of bp, each ending in a newline, through the work
// file's descriptor, and closes it.
static int write_workfile(Buffer *bp, WorkFile &wf)
{
    FILE *fp = fdopen(wf.fd, "w");
    if (fp == nullptr)
        return FALSE;
    wf.fd = -1;
    bool ok = true;
    for (Line *lp = bp->header->next; ok && lp != bp->header; lp = lp->next) {
        std::size_t len = static_cast<std::size_t>(lp->length);
        ok = std::fwrite(ltext(lp), 1, len, fp) == len && std::fputc('\n', fp) != EOF;
    }
    if (std::fclose(fp) != 0)
        ok = false;
    return ok ? TRUE : FALSE;
}

// Replaces bp's text (bp is current) by the file's: the buffer keeps its
// own file name, is not asked about, and is not deciphered.
static int read_output(Buffer *bp, const char *fname)
{
    char fsave[NFILEN];
    bytecopy(fsave, bp->file_name, NFILEN);
    std::uint32_t crypt = bp->modes & MODE_CRYPT;
    bp->modes &= ~MODE_CRYPT;
    bp->flags &= static_cast<unsigned char>(~BF_CHANGED);
    // The output replaces the narrowed text only: the hidden parts are
    // held aside, out of the reader's reach, and put back.
    Line *top = bp->narrow_top, *bottom = bp->narrow_bottom;
    bool narrowed = (bp->flags & BF_NARROWED) != 0;
    bp->narrow_top = bp->narrow_bottom = nullptr;
    DiskStamp disk = bp->disk;    // what is known of the buffer's own file
    int s = readin(fname, FALSE);
    bp->disk = disk;
    ++bp->edits;
    ++text_edits;
    bp->narrow_top = top;
    bp->narrow_bottom = bottom;
    if (narrowed)
        bp->flags |= BF_NARROWED;
    bp->modes |= crypt;
    bytecopy(bp->file_name, fsave, NFILEN);
    bp->flags |= BF_CHANGED;     // also after a failed read: the text may be gone
    undo_savepoint(bp, false);
    for (Window *wp = wheadp; wp; wp = wp->next)
        if (wp->buffer == bp)
            wp->flags |= WF_MODE;
    return s;
}

int filter_run(const char *line)
{
    Buffer *bp = curbp;
    WorkFile in, out;
    if (!in.make() || !write_workfile(bp, in)) {
        mlwrite("[Cannot write filter file]");
        return FALSE;
    }
    char cmd[CMDMAX];
    int s = out.make() && redirect(cmd, sizeof cmd, line, &in, out);
    if (s) {
        ::close(out.fd);
        out.fd = -1;
        s = callout(cmd);
    }
    if (s == TRUE)
        s = read_output(bp, out.name);
    if (s != TRUE) {
        update(FALSE);              // the redraw after the command would erase it
        mlwrite("[Execution failed]");
        return FALSE;
    }
    return TRUE;
}

int filter_buffer(int, int)
{
    if (restflag)
        return resterr();
    if (curbp->modes & MODE_VIEW)
        return rdonly();
    char line[NFILEN];
    int s = askline("#", line);
    if (s != TRUE)
        return s;
    return filter_run(line);
}

int suspend_kadre(int, int)
{
    // Continued, the terminal is set up again at whatever size it has now.
    term_stop();
    shell_ran = TRUE;            // while stopped, files may have changed on disk
    return FALSE;
}
