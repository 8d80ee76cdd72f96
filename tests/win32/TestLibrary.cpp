// A library for the loader's tests, built twice; the builds differ only in the value
// they give.
extern "C" __attribute__((visibility("default"))) int kernel_test_value() {
    return KERNEL_TEST_VALUE;
}
