// Several changes inside one line made in one move: the line is rebuilt
// once and the positions on it are found once, where deleting and
// inserting change by change would copy the line's tail and walk every
// window's marks for each of them.
#include "text/text.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Ref {
    Line **line;
    std::int32_t *off;
};

// Reused from call to call: a replace-all rebuilds many lines.
std::vector<Ref> refs;
std::string built, scratch;

void collect(Line *lp)
{
    refs.clear();
    auto take = [&](Line *&l, std::int32_t &off) {
        if (l == lp)
            refs.push_back({&l, &off});
    };
    for_each_window([&](Window *wp) {
        take(wp->point_line, wp->point_offset);
        for (int i = 0; i < NMARKS; ++i)
            take(wp->mark_line[i], wp->mark_offset[i]);
    });
    // A buffer no window shows keeps its own positions, which lie on the
    // line only when it is the current buffer.
    for (Buffer *bp = bheadp; bp; bp = bp->next) {
        if (bp->window_count || bp != curbp)
            continue;
        take(bp->point_line, bp->point_offset);
        for (int i = 0; i < NMARKS; ++i)
            take(bp->mark_line[i], bp->mark_offset[i]);
    }
}

std::int32_t round16(std::int64_t n)
{
    std::int64_t r = (n + 15) & ~std::int64_t{15};
    return r > MAXLINE ? MAXLINE : static_cast<std::int32_t>(r);
}

} // namespace

Line *lsubst(Line *lp, const LineEdit *ed, int n)
{
    if (curbp->modes & MODE_VIEW) {
        trefuse();
        return nullptr;
    }
    if (lp == curbp->header) {
        treport("bug: lsubst");
        return nullptr;
    }
    // The length after each change, checked before anything is touched.
    std::int64_t len = lp->length;
    for (int i = 0; i < n; ++i) {
        if (ed[i].pos < 0 || ed[i].dlen < 0 || ed[i].tlen < 0 || ed[i].pos + std::int64_t{ed[i].dlen} > len) {
            treport("bug: lsubst");
            return nullptr;
        }
        len += ed[i].tlen - ed[i].dlen;
        if (len > MAXLINE) {
            treport("%%Line too long");
            return nullptr;
        }
    }
    Line *np = lp;
    if (len > lp->capacity()) {
        // Room to grow, as a line growing by insertions would have.
        np = lalloc(round16(len + len / 8));
        if (np == nullptr)
            return nullptr;
        np->length = lp->length;
    }

    // The text is built left to right while the changes go forward; a
    // change before the end of the last one starts again from what has
    // been built so far.
    built.clear();
    const unsigned char *src = ltext(lp);
    std::int32_t srclen = lp->length, used = 0;
    collect(lp);
    Line *save_line = curwp->point_line;
    std::int32_t save_off = curwp->point_offset;
    for (int i = 0; i < n; ++i) {
        const LineEdit &e = ed[i];
        auto have = static_cast<std::int32_t>(built.size());
        if (e.pos < have) {
            built.append(reinterpret_cast<const char *>(src) + used, static_cast<std::size_t>(srclen - used));
            scratch.swap(built);
            built.clear();
            src = reinterpret_cast<const unsigned char *>(scratch.data());
            srclen = static_cast<std::int32_t>(scratch.size());
            used = 0;
            have = 0;
        }
        built.append(reinterpret_cast<const char *>(src) + used, static_cast<std::size_t>(e.pos - have));
        used += e.pos - have;
        // Recorded as the deletion and the insertion would record them,
        // with point at the change.
        curwp->point_line = lp;
        curwp->point_offset = e.pos;
        if (e.dlen > 0)
            undo_insert(UNDO_DSTR, e.dlen, src + used);
        if (e.tlen > 0)
            undo_insert(UNDO_ISTR, e.tlen, nullptr);
        used += e.dlen;
        built.append(reinterpret_cast<const char *>(e.text), static_cast<std::size_t>(e.tlen));
        // Deleting forward pulls what lay in the deleted text back to its
        // start; inserting then pushes what lies after that start on.
        for (const Ref &r : refs) {
            std::int32_t &off = *r.off;
            if (r.off == &curwp->point_offset)
                continue;
            if (off > e.pos)
                off = off > e.pos + e.dlen ? off - e.dlen + e.tlen : e.pos;
        }
        if (save_line == lp && save_off > e.pos)
            save_off = save_off > e.pos + e.dlen ? save_off - e.dlen + e.tlen : e.pos;
    }
    built.append(reinterpret_cast<const char *>(src) + used, static_cast<std::size_t>(srclen - used));
    curwp->point_line = save_line;
    curwp->point_offset = save_off;

    lchange(curwp->point_line == lp ? WF_EDIT : WF_HARD);
    std::memcpy(ltext(np), built.data(), built.size());
    np->length = static_cast<std::uint32_t>(built.size());
    if (np != lp) {
        for (const Ref &r : refs)
            *r.line = np;
        for_each_window([&](Window *wp) {
            if (wp->top_line == lp)
                wp->top_line = np;
        });
        lreplace(lp, np);
    }
    return np;
}
