/* Sieve over 8191 flags of 32-bit integers, 300 times. */
#include <stdio.h>

/* Global, so that every pass's stores are kept. */
int flags[8192];

int main(void) {
    int count = 0;
    for (int pass = 1; pass <= 300; pass++) {
        count = 0;
        for (int i = 0; i <= 8190; i++) flags[i] = 1;
        for (int i = 0; i <= 8190; i++) {
            if (flags[i]) {
                int prime = i + i + 3;
                for (int k = i + prime; k <= 8190; k += prime) flags[k] = 0;
                count++;
            }
        }
    }
    printf("%d\n", count);
    return 0;
}
