/*
 * Sorts arrays of word pointers by looking at one byte position at a time. mkqsort splits a range
 * by byte d into less, equal and greater words, moves on to byte d + 1 for the equal part alone,
 * and leaves ranges below 20 words to inssort. Both rely on the words of a range agreeing in their
 * first d bytes. partitionByByte makes a single 256-way split and does not recurse.
 */
#include "sort/mkqsort.h"

#include <algorithm>
#include <utility>

namespace quorvander {
namespace {

inline int key(const char* word, int d) { return static_cast<unsigned char>(word[d]); }

constexpr int kInsertionBelow = 20;
constexpr int kNinetherAbove = 30;

}  // namespace

// next first holds the count of each byte value, then the first unsettled slot of its range. Bytes
// b, a, b give a the range [0, 1) and b the range [1, 3).
void partitionByByte(char** words, uint32_t n, int d, uint32_t bounds[257]) {
    uint32_t next[256] = {};
    for (uint32_t i = 0; i < n; ++i) ++next[key(words[i], d)];
    bounds[0] = 0;
    for (int b = 0; b < 256; ++b) {
        bounds[b + 1] = bounds[b] + next[b];
        next[b] = bounds[b];
    }
    // Each exchange puts one word in its place for good.
    for (int b = 0; b < 256; ++b)
        while (next[b] < bounds[b + 1]) {
            int k = key(words[next[b]], d);
            if (k == b) ++next[b];
            else std::swap(words[next[b]], words[next[k]++]);
        }
}

void vecswap2(char** p, char** q, int k) {
    for (int i = 0; i < k; ++i) std::swap(p[i], q[i]);
}

char** med3func(char** p, char** q, char** r, int d) {
    int a = key(*p, d), b = key(*q, d), c = key(*r, d);
    if (a == b) return p;
    if (c == a || c == b) return r;
    if (a < b) return b < c ? q : (a < c ? r : p);
    return b > c ? q : (a < c ? p : r);
}

void inssort(char** a, int n, int d) {
    for (int i = 1; i < n; ++i) {
        for (int j = i; j > 0; --j) {
            const unsigned char* s = reinterpret_cast<const unsigned char*>(a[j - 1]) + d;
            const unsigned char* t = reinterpret_cast<const unsigned char*>(a[j]) + d;
            while (*s == *t && *s != 0) ++s, ++t;
            if (*s <= *t) break;
            std::swap(a[j - 1], a[j]);
        }
    }
}

void mkqsort(char** a, int n, int d) {
    while (n >= kInsertionBelow) {
        char** pl = a;
        char** pm = a + n / 2;
        char** pn = a + n - 1;
        // For n = 40, s is 5: the medians of positions 0, 5, 10, of 15, 20, 25 and of 29, 34, 39
        // compete for the pivot.
        if (n > kNinetherAbove) {
            int s = n / 8;
            pl = med3func(pl, pl + s, pl + 2 * s, d);
            pm = med3func(pm - s, pm, pm + s, d);
            pn = med3func(pn - 2 * s, pn - s, pn, d);
        }
        pm = med3func(pl, pm, pn, d);
        std::swap(a[0], *pm);
        int v = key(a[0], d);

        // Throughout the loop a[0 .. pa-1] and a[pd+1 .. n-1] equal v, a[pa .. pb-1] is less,
        // a[pc+1 .. pd] is greater, and a[pb .. pc] is unread.
        int pa = 1, pb = 1, pc = n - 1, pd = n - 1;
        for (;;) {
            int r;
            while (pb <= pc && (r = key(a[pb], d)) <= v) {
                if (r == v) std::swap(a[pa++], a[pb]);
                ++pb;
            }
            while (pb <= pc && (r = key(a[pc], d)) >= v) {
                if (r == v) std::swap(a[pc], a[pd--]);
                --pc;
            }
            if (pb > pc) break;
            std::swap(a[pb++], a[pc--]);
        }

        // Exchanging the shorter of two neighbouring blocks is enough to bring the equal words
        // from the ends to the middle.
        int r = std::min(pa, pb - pa);
        vecswap2(a, a + pb - r, r);
        r = std::min(pd - pc, n - pd - 1);
        vecswap2(a + pb, a + n - r, r);

        int less = pb - pa;
        int equal = pa + (n - pd - 1);
        int greater = pd - pc;
        if (less > 1) mkqsort(a, less, d);
        // A zero byte means the equal words end here and are identical; sorting them at d + 1
        // would read past their terminators.
        if (key(a[less], d) != 0) mkqsort(a + less, equal, d + 1);
        if (greater <= 1) return;
        a += n - greater;
        n = greater;
    }
    inssort(a, n, d);
}

void mkqsort_main(char** words, int n) { mkqsort(words, n, 0); }

}  // namespace quorvander
