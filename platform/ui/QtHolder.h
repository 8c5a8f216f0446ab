#pragma once
// TQtHolder: holds a Qt object that our own class made and that Qt may also free. A widget
// whose parent widget is freed is freed with it; the holder then reads null instead of
// dangling. Whatever is still alive when the holder goes is freed here.
#include <QPointer>

template <class T>
class TQtHolder {
public:
    TQtHolder() = default;
    explicit TQtHolder(T* object) : FObject(object) {}
    ~TQtHolder() { Reset(); }
    TQtHolder(const TQtHolder&) = delete;
    TQtHolder& operator=(const TQtHolder&) = delete;

    // Frees the held object (when Qt has not already done so).
    void Reset(T* object = nullptr) {
        T* old = FObject.data();
        FObject = object;
        delete old;
    }
    T* Get() const { return FObject.data(); }
    T* operator->() const { return FObject.data(); }
    explicit operator bool() const { return !FObject.isNull(); }

private:
    QPointer<T> FObject;
};
