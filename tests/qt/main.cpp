#include "QtTestApp.h"

int main(int argc, char **argv) {
    zax::test::QtTestApplication qt(argc, argv);
    // Death tests start the program afresh rather than fork a Qt process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
