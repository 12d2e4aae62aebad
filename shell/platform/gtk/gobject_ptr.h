/*
 * Holds a GObject pointer without adding a reference, hands it on by move alone, and drops it with
 * g_object_unref on destruction unless empty.
 */
#pragma once

#include <glib-object.h>
#include <utility>

namespace mirovela::platform {

// Owns one reference to a GObject.
template <typename T> class GObjectPtr {
  public:
    GObjectPtr() = default;
    // Takes over a reference the caller already owns.
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    // The swap leaves the old reference in the source, which releases it when destroyed, not here;
    // self-move changes nothing.
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    // A copy would add no reference, so two destructors would release the same one.
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() {
        if (m_object)
            g_object_unref(m_object);
    }
    T* get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

  private:
    explicit GObjectPtr(T* object) : m_object(object) {}
    T* m_object = nullptr;
};

} // namespace mirovela::platform
