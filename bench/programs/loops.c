/* Nested integer loops, 3000 x 3000. */
#include <stdio.h>

/* Exercises integer XOR, AND and addition; the total, at most 63,000,000, fits int. */
int main(void) {
    int total = 0;
    for (int i = 1; i <= 3000; i++)
        for (int j = 1; j <= 3000; j++) total += (i ^ j) & 7;
    printf("%d\n", total);
    return 0;
}
