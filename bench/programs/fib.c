/* Recursive fib(25), 8 times. */
#include <stdio.h>

/* noinline and noclone: the calls happen as written, as in the interpreters. */
__attribute__((noinline, noclone)) static int fib(int n) {
    if (n < 2) return n;
    return fib(n - 1) + fib(n - 2);
}

int main(void) {
    int total = 0;
    for (int r = 1; r <= 8; r++) total += fib(25);
    printf("%d\n", total);
    return 0;
}
