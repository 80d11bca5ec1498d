/* String functions on 100000 numbers. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
    long total = 0;
    char s[16], two[3];
    for (int i = 1; i <= 100000; i++) {
        int n = snprintf(s, sizeof s, "%d", i);
        /* For i = 120, n is 3 and the last digit is found at position 0, so 3 + 0 + 1 is added. */
        total += n + (strchr("0123456789", s[n - 1]) - "0123456789") + 1;
        memcpy(two, s, 2);
        two[n < 2 ? n : 2] = 0;
        total += atoi(two);
    }
    printf("%ld\n", total);
    return 0;
}
