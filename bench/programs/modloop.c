/* Arithmetic with a modulus, 2000 x 2000. */
#include <stdio.h>

int main(void) {
    int s = 0;
    for (int i = 1; i <= 2000; i++)
        for (int j = 1; j <= 2000; j++) s = (s + i * j) % 1000003;
    printf("%d\n", s);
    return 0;
}
