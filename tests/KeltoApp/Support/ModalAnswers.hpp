#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

namespace kelto::testing {

// Answers the next modal dialog of type Dialog once it is on screen: the
// caller then runs the code that shows it, which returns when `answer` has
// closed it.
template <typename Dialog>
void answerNextModal(std::function<void(Dialog&)> answer) {
    QTimer::singleShot(0, [answer = std::move(answer)] {
        Dialog* dialog = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            return dialog != nullptr;
        });
        ASSERT_TRUE(shown);
        answer(*dialog);
    });
}

}  // namespace kelto::testing
