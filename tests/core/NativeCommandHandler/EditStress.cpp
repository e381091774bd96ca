#include <gtest/gtest.h>
TEST(EditStress, Placeholder) {}
