/* Procedure calls that update a variable through a pointer, 300000 times. */
#include <stdio.h>

__attribute__((noinline)) static void addto(int *s, int x) { *s += x; }

int main(void) {
    int t = 0;
    for (int i = 1; i <= 300000; i++) addto(&t, i & 7);
    printf("%d\n", t);
    return 0;
}
