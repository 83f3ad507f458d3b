#pragma once

#include "platform/TApplication.h"

#include <QTest>

// The main of a widget test: the application object exists for the whole run, as in the program.
#define IRKA_TEST_MAIN(TestClass)                                                                  \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        platform::TApplication application(argv[0]);                                               \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
