/* String building and slicing, 5000 times: appends of one character, then
   10-character middles with their left 3 and right 1 characters, each a copy
   as an interpreter makes it. */
#include <stdio.h>
#include <string.h>

/* Copies as the string functions do; noinline keeps each copy a real one. */
__attribute__((noinline)) static size_t slice(char* to, const char* s, size_t len, size_t start, size_t n) {
    if (start > len) start = len;
    if (n > len - start) n = len - start;
    memcpy(to, s + start, n);
    to[n] = 0;
    return n;
}

int main(void) {
    char s[256], t[16], l[16], r[16];
    int total = 0;
    for (int pass = 1; pass <= 5000; pass++) {
        size_t len = 0;
        int c = 65;
        for (int i = 1; i <= 200; i++) {
            char add[2] = {(char)c, 0};
            char built[256];
            memcpy(built, s, len);  /* s$ + CHR$(c) builds a new string */
            memcpy(built + len, add, 1);
            len++;
            memcpy(s, built, len);
            if (++c > 90) c = 65;
        }
        for (int i = 1; i <= 191; i++) {
            size_t n = slice(t, s, len, (size_t)i - 1, 10);
            size_t nl = slice(l, t, n, 0, 3);
            slice(r, t, n, n - 1, 1);
            total += (unsigned char)t[0] + (int)nl + (unsigned char)r[0];
        }
    }
    printf("%d\n", total);
    (void)l;
    return 0;
}
