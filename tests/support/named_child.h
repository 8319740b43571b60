// A dialog's control found by its object name; a missing one fails the test.
#pragma once

#include <gtest/gtest.h>

#include <QObject>

namespace lentiva::test {

template <typename T>
T* NamedChild(QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(name);
  EXPECT_TRUE(child) << name;
  return child;
}

}  // namespace lentiva::test
