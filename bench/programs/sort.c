/* Insertion sort of 3000 integers from a congruential sequence, 3 times. */
#include <stdio.h>

/* Exercises array loads, stores and compares; s is not reset between passes, so each pass sorts
   the next stretch of the sequence. */
int main(void) {
    static int a[3001];
    int s = 12345, check = 0;
    for (int pass = 1; pass <= 3; pass++) {
        for (int i = 0; i <= 2999; i++) {
            /* At most 65535 * 1103 + 12345 = 72,297,450, so the product cannot overflow a 32-bit
               int. */
            s = (s * 1103 + 12345) & 65535;
            a[i] = s;
        }
        for (int i = 1; i <= 2999; i++) {
            int v = a[i], j = i - 1;
            while (j >= 0 && a[j] > v) {
                a[j + 1] = a[j];
                j--;
            }
            a[j + 1] = v;
        }
        check += a[0] + a[1500] + a[2999];
    }
    printf("%d %d %d\n", a[0], a[2999], check);
    return 0;
}
