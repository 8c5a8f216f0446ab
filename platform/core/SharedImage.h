#pragma once
// Reference-counted holders of shared picture data, and the RAII handle that holds one
// reference to such a holder.
#include <cstdint>
#include <utility>

// A plain (unlocked) reference count: Reference adds one, Release drops one and at zero
// calls FreeHandle and destroys the holder. Holders are made with new and only ever
// destroyed by their last Release.
class TSharedImage {
public:
    TSharedImage() = default;
    TSharedImage(const TSharedImage&) = delete;
    TSharedImage& operator=(const TSharedImage&) = delete;

    void Reference() { ++FRefCount; }
    void Release() {
        if (--FRefCount == 0) {
            FreeHandle();
            delete this;
        }
    }
    int32_t RefCount() const { return FRefCount; }

protected:
    virtual ~TSharedImage() = default;
    // Gives back the holder's resources; runs once, just before destruction.
    virtual void FreeHandle() = 0;

private:
    int32_t FRefCount = 0;
};

// Holds one reference to a TSharedImage descendant for as long as it lives.
template <class T>
class TSharedRef {
public:
    TSharedRef() = default;
    explicit TSharedRef(T* holder) : FHolder(holder) {
        if (FHolder)
            FHolder->Reference();
    }
    TSharedRef(const TSharedRef& other) : TSharedRef(other.FHolder) {}
    TSharedRef(TSharedRef&& other) noexcept : FHolder(std::exchange(other.FHolder, nullptr)) {}
    TSharedRef& operator=(TSharedRef other) noexcept {
        std::swap(FHolder, other.FHolder);
        return *this;
    }
    ~TSharedRef() { Reset(); }

    // Makes a new holder and takes the first reference to it.
    template <class... Args>
    static TSharedRef Make(Args&&... args) {
        return TSharedRef(new T(std::forward<Args>(args)...));
    }

    void Reset() {
        if (T* holder = std::exchange(FHolder, nullptr))
            holder->Release();
    }
    T* Get() const { return FHolder; }
    T* operator->() const { return FHolder; }
    T& operator*() const { return *FHolder; }
    explicit operator bool() const { return FHolder != nullptr; }
    bool operator==(const TSharedRef& other) const { return FHolder == other.FHolder; }

private:
    T* FHolder = nullptr;
};
