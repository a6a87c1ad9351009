/* The floor of a headless start: a program that does nothing and ends. The benchmark
 * starts it with the libraries the uninstaller's run loads preloaded, so that it pays
 * for loading and initializing the same libraries and for nothing else. */
int main(void) {
    return 0;
}
