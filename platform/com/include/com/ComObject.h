// Objects of a library's classes: reference counting, interface lookup, the module lock that
// every live object holds, and the class factory, in the roles ATL gives them.
//
// A class T derives from its interfaces and from ComObjectRoot and provides
//   static IUnknown* FindInterface(T* self, REFIID riid);  // its interface map, or null
//   HRESULT FinalConstruct();                               // optional: ComObjectRoot has one
// Instances are made as ComObject<T>, never as T.
#pragma once

#include "com/ComTypes.h"
#include "com/DllModule.h"

#include <atomic>
#include <new>

class ComObjectRoot {
public:
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

protected:
    std::atomic<ULONG> m_refCount{0};
};

template <class T>
class ComObject final : public T {
public:
    ComObject() { DllModule::Current().Lock(); }
    ~ComObject()
    {
        this->FinalRelease();
        DllModule::Current().Unlock();
    }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        IUnknown* found = T::FindInterface(this, riid);
        *ppv = found;
        if (!found) return E_NOINTERFACE;
        found->AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++this->m_refCount; }
    ULONG Release() override
    {
        const ULONG left = --this->m_refCount;
        if (left == 0) delete this;
        return left;
    }

    // Builds an object, runs FinalConstruct and answers riid; the COM results of a class factory.
    static HRESULT CreateInstance(REFIID riid, void** ppv)
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        ComObject* object = nullptr;
        try {
            object = new ComObject;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        ++object->m_refCount;  // held during construction
        HRESULT hr = object->FinalConstruct();
        if (SUCCEEDED(hr)) hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
};

// The class object of T: creates instances, refuses aggregation, and locks the module through
// LockServer. Kept by the module for the library's life; only references beyond the module's
// own one lock the module.
template <class T>
class ClassFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override
    {
        const ULONG count = ++m_refCount;
        if (count == 2) DllModule::Current().Lock();
        return count;
    }
    ULONG Release() override
    {
        const ULONG count = --m_refCount;
        if (count == 1) DllModule::Current().Unlock();
        if (count == 0) delete this;
        return count;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return ComObject<T>::CreateInstance(riid, ppv);
    }
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            DllModule::Current().Lock();
        else
            DllModule::Current().Unlock();
        return S_OK;
    }

    // A factory with the module's one reference.
    static IClassFactory* Create()
    {
        auto* factory = new (std::nothrow) ClassFactory;
        if (factory) factory->m_refCount = 1;
        return factory;
    }

private:
    ClassFactory() = default;
    ~ClassFactory() = default;
    std::atomic<ULONG> m_refCount{0};
};

// IDispatch of a dual interface whose type library declares no members of its own.
template <class Interface>
class DispatchImpl : public Interface {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID, LPWSTR*, UINT names, LCID, DISPID* ids) override
    {
        if (!ids) return E_POINTER;
        for (UINT i = 0; i < names; ++i) ids[i] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }
};
