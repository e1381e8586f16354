// Display start-up and shut-down, and the message line.
#include "display/display.h"

#include "command/commands.h"
#include "command/main.h"
#include "text/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

int vtinit()
{
    term.open();
    term.kbd_open();
    term.reverse(FALSE);
    return TRUE;
}

void vttidy()
{
    mlerase();
    movecursor(term.rows, 0);
    term.flush();
    term.close();
    term.kbd_close();
}

void movecursor(int row, int col)
{
    if (row != ttrow || col != ttcol) {
        ttrow = row;
        ttcol = col;
        term.move(row, col);
    }
}

int update(int force)
{
    (void)force;
    if (sgarbf) {
        movecursor(0, 0);
        term.erase_eop();
        sgarbf = FALSE;
        mpresf = FALSE;
    }
    term.flush();
    return TRUE;
}

void upmode()
{
    for (Window *wp = wheadp; wp; wp = wp->next)
        wp->flags |= WF_MODE;
}

void upwind()
{
    for (Window *wp = wheadp; wp; wp = wp->next)
        wp->flags |= WF_HARD | WF_MODE;
}

void update_size()
{
    Screen *sp = first_screen;
    if (sp->row_org != term.row_origin || sp->col_org != term.col_origin ||
        sp->nrow != term.rows || sp->ncol != term.cols) {
        term.row_origin = sp->row_org;
        term.col_origin = sp->col_org;
        term.rows = sp->nrow;
        term.cols = sp->ncol;
        sgarbf = TRUE;
    }
}

int pop(Buffer *) { return TRUE; }

char *timeset()
{
    static char buf[32];
    std::time_t now = std::time(nullptr);
    char *s = std::ctime(&now);
    std::snprintf(buf, sizeof buf, "%.24s", s ? s : "");
    return buf;
}

int getdtime(char *out)
{
    std::snprintf(out, 6, "%.5s", timeset() + 11);
    return TRUE;
}

static char *lastptr = lastmesg;

void mlout(int c)
{
    if (ttcol + 1 < term.cols) {
        term.put_char(c);
        ++ttcol;
    }
    if (lastptr < lastmesg + sizeof lastmesg - 1)
        *lastptr++ = static_cast<char>(c);
}

void mlputs(const char *s)
{
    while (*s)
        mlout(static_cast<unsigned char>(*s++));
}

static void mlnum(long v, int radix)
{
    char buf[72];
    int i = sizeof buf - 1;
    buf[i] = 0;
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        buf[--i] = "0123456789abcdef"[u % static_cast<unsigned long>(radix)];
        u /= static_cast<unsigned long>(radix);
    } while (u);
    if (v < 0)
        buf[--i] = '-';
    mlputs(buf + i);
}

static int vmlwrite(const char *fmt, va_list ap)
{
    if (!discmd) {
        movecursor(term.rows, 0);
        return TRUE;
    }
    if (!eolexist) {
        mlerase();
        term.flush();
    }
    movecursor(term.rows, 0);
    lastptr = lastmesg;
    for (; *fmt; ++fmt) {
        if (*fmt != '%') {
            mlout(static_cast<unsigned char>(*fmt));
            continue;
        }
        switch (*++fmt) {
        case 'd': mlnum(va_arg(ap, int), 10); break;
        case 'o': mlnum(va_arg(ap, int), 8); break;
        case 'x': mlnum(va_arg(ap, int), 16); break;
        case 'D': mlnum(va_arg(ap, long), 10); break;
        case 's': mlputs(va_arg(ap, const char *)); break;
        case 'f': {
            int v = va_arg(ap, int);
            mlnum(v / 100, 10);
            mlout('.');
            mlout('0' + (v % 100) / 10);
            mlout('0' + v % 10);
            break;
        }
        case 0: --fmt; break;
        default: mlout(static_cast<unsigned char>(*fmt)); break;
        }
    }
    *lastptr = 0;
    if (eolexist)
        term.erase_eol();
    term.flush();
    mpresf = TRUE;
    return TRUE;
}

int mlwrite(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int s = vmlwrite(fmt, ap);
    va_end(ap);
    return s;
}

int mlforce(const char *s)
{
    int saved = discmd;
    discmd = TRUE;
    mlwrite("%s", s);
    discmd = saved;
    return TRUE;
}

// Error reports such as running out of memory: always shown. The text is a
// fixed message, so "%%" stands for "%" as in mlwrite.
int mlabort(const char *s)
{
    int saved = discmd;
    discmd = TRUE;
    mlwrite(s);
    discmd = saved;
    return TRUE;
}

void mlerase()
{
    movecursor(term.rows, 0);
    if (!discmd)
        return;
    if (eolexist) {
        term.erase_eol();
    } else {
        for (int i = 0; i < term.cols - 1; ++i)
            term.put_char(' ');
        ttcol = term.cols - 1;
        movecursor(term.rows, 0);
    }
    term.flush();
    mpresf = FALSE;
}

void mlferase()
{
    int saved = discmd;
    discmd = TRUE;
    mlerase();
    discmd = saved;
}

int update_screen(int, int)
{
    update(TRUE);
    return TRUE;
}
