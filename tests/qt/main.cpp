#include "QtTestApp.h"

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    zax::test::prepareQtTests();
    QApplication app(argc, argv);
    zax::installFonts();
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests start the program afresh rather than fork a Qt process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
