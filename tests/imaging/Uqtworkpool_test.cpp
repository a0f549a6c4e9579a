/*
 * Runs the type-parameterised WorkPoolContract tests against TQtWorkPool, under the prefix
 * QtWorkPool.
 */
#include <gtest/gtest.h>

#include "Uqtworkpool.h"
#include "WorkPoolContract.h"

INSTANTIATE_TYPED_TEST_SUITE_P(QtWorkPool, WorkPoolContract, TQtWorkPool);
