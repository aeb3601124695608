// Owning holders for GLib values, so no function pairs a ref with an unref by hand.
// GRef adopts a reference it is given (adopt_gref) or takes a new one (ref_gref);
// GCharPtr owns a g_malloc'd text; GErrorPtr owns a GError and hands out GError**;
// GUniquePtr owns anything with a free function of its own. GLib only: GTK and WebKit
// types go through the same templates.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace ostel::base {

template <class T>
class GRef {
 public:
  GRef() = default;
  GRef(const GRef& other) : ptr_(other.ptr_) {
    if (ptr_) g_object_ref(ptr_);
  }
  GRef(GRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GRef() {
    if (ptr_) g_object_unref(ptr_);
  }

  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Gives up ownership: the caller now holds the reference.
  T* release() { return std::exchange(ptr_, nullptr); }

  template <class U>
  friend GRef<U> adopt_gref(U* ptr);

 private:
  explicit GRef(T* ptr) : ptr_(ptr) {}
  T* ptr_ = nullptr;
};

// Takes over a reference the caller owns (a *_new() result, a "transfer full" return).
template <class T>
GRef<T> adopt_gref(T* ptr) {
  return GRef<T>(ptr);
}

// For a floating reference (most widgets fresh from *_new()): the holder sinks it and so
// owns a normal reference. On an object that is not floating it takes a new reference.
template <class T>
GRef<T> sink_gref(T* ptr) {
  if (ptr) g_object_ref_sink(ptr);
  return adopt_gref(ptr);
}

// Takes a new reference to an object someone else owns ("transfer none").
template <class T>
GRef<T> ref_gref(T* ptr) {
  if (ptr) g_object_ref(ptr);
  return adopt_gref(ptr);
}

class GCharPtr {
 public:
  GCharPtr() = default;
  explicit GCharPtr(gchar* text) : ptr_(text) {}
  GCharPtr(GCharPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GCharPtr& operator=(GCharPtr&& other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  GCharPtr(const GCharPtr&) = delete;
  GCharPtr& operator=(const GCharPtr&) = delete;
  ~GCharPtr() { g_free(ptr_); }

  gchar* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  std::string str() const { return ptr_ ? std::string(ptr_) : std::string(); }

 private:
  gchar* ptr_ = nullptr;
};

// A g_malloc'd byte buffer (g_base64_decode and the like).
class GBytesPtr {
 public:
  GBytesPtr(guchar* data, gsize size) : data_(data), size_(size) {}
  GBytesPtr(const GBytesPtr&) = delete;
  GBytesPtr& operator=(const GBytesPtr&) = delete;
  ~GBytesPtr() { g_free(data_); }
  const guchar* data() const { return data_; }
  gsize size() const { return size_; }

 private:
  guchar* data_;
  gsize size_;
};

class GErrorPtr {
 public:
  GErrorPtr() = default;
  GErrorPtr(const GErrorPtr&) = delete;
  GErrorPtr& operator=(const GErrorPtr&) = delete;
  ~GErrorPtr() {
    if (error_) g_error_free(error_);
  }

  // For a GError** parameter; any earlier error is freed first.
  GError** out() {
    if (error_) g_error_free(error_);
    error_ = nullptr;
    return &error_;
  }
  GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  std::string message() const { return error_ ? std::string(error_->message) : std::string(); }

 private:
  GError* error_ = nullptr;
};

// A weak reference that tells whether its object still lives. Main thread only, like
// every GTK object it points at.
template <class T>
class GWeak {
 public:
  explicit GWeak(T* object) { g_weak_ref_init(&ref_, object); }
  GWeak(const GWeak&) = delete;
  GWeak& operator=(const GWeak&) = delete;
  ~GWeak() { g_weak_ref_clear(&ref_); }
  // A strong reference while the object lives, else an empty holder.
  GRef<T> lock() const {
    return adopt_gref(static_cast<T*>(g_weak_ref_get(const_cast<GWeakRef*>(&ref_))));
  }

 private:
  GWeakRef ref_;
};

// Owns a value that is not a GObject but has a free function of its own
// (GMainLoop, GVariant, GHashTable, GBytes, ...).
template <auto Free>
struct GFreeWith {
  template <class T>
  void operator()(T* ptr) const {
    if (ptr) Free(ptr);
  }
};
template <class T, auto Free>
using GUniquePtr = std::unique_ptr<T, GFreeWith<Free>>;

}  // namespace ostel::base
