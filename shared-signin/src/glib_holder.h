// Owning holders for GLib values, so that no unref or free is written by hand.
#pragma once

#include <glib-object.h>

#include <memory>

namespace ostel::signin {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Adopts one reference to a GObject.
template <class T>
using GObjectHolder = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorHolder = std::unique_ptr<GError, GErrorFree>;

// Out-pointer for the GError** parameter of a GLib call.
class GErrorOut {
 public:
  explicit GErrorOut(GErrorHolder& holder) : holder_(holder) {}
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  ~GErrorOut() { holder_.reset(error_); }
  operator GError**() { return &error_; }

 private:
  GErrorHolder& holder_;
  GError* error_ = nullptr;
};

struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantHolder = std::unique_ptr<GVariant, GVariantUnref>;

struct GHashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using GHashTableHolder = std::unique_ptr<GHashTable, GHashTableUnref>;

// A GList whose elements each own one GObject reference.
struct GObjectListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using GObjectListHolder = std::unique_ptr<GList, GObjectListFree>;

}  // namespace ostel::signin
