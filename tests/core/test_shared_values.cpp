/*
 * Checks that carpetadatos starts empty, then sets it and codigoboleta and checks that
 * resetSharedValues empties both.
 */
#include "core/SharedValues.h"

#include <gtest/gtest.h>

TEST(SharedValues, StartEmptyAndResetClearsEveryValue)
{
    EXPECT_TRUE(carpetadatos.isEmpty());
    carpetadatos = QStringLiteral("/datos");
    codigoboleta = QStringLiteral("123");
    resetSharedValues();
    EXPECT_TRUE(carpetadatos.isEmpty());
    EXPECT_TRUE(codigoboleta.isEmpty());
}
