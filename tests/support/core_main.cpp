#include <QGuiApplication>
#include <gtest/gtest.h>

#include "support/PrivateHome.h"

// Model tests render with QPainter and QFont, which need a gui application.
int main(int argc, char** argv)
{
    const glint::test::PrivateHome home;
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
