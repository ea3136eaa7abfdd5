#include "fields.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "agent.h"
#include "jni_names.h"
#include "object_kinds.h"
#include "rules.h"

namespace artcheck {
namespace {

struct FieldInfo {
    jclass declaring = nullptr;  // a global reference of the agent's
    bool isStatic = false;
    char type = 0;         // 'L' for references, arrays too
    std::string pretty;    // "int keltra.artcheck.Misbehave$Counter.count"
    std::string typeName;  // "int"
};
using Fields = std::vector<FieldInfo>;

// Every field each ID named, shared: an ID may be used on any thread.
// Written at GetFieldID only; each thread reads its own copy.
std::mutex gFieldsMutex;
std::unordered_map<jfieldID, Fields> gFields;

constexpr size_t kCheckedAccesses = 8;
struct ThreadFields {
    std::unordered_map<jfieldID, Fields> byId;               // this thread's copy of gFields
    std::pair<jobject, jfieldID> checked[kCheckedAccesses];  // by the agent's handle
    size_t next = 0;
};
thread_local ThreadFields tFields;

// The fields |fid| named, from this thread's copy; |fresh| asks the shared
// table again.
const Fields* fieldsOf(jfieldID fid, bool fresh) {
    ThreadFields& t = tFields;
    auto it = t.byId.find(fid);
    if (it != t.byId.end() && !fresh) return &it->second;
    std::lock_guard<std::mutex> lock(gFieldsMutex);
    auto shared = gFields.find(fid);
    if (shared == gFields.end()) return nullptr;
    Fields& mine = t.byId[fid];
    mine = shared->second;
    return &mine;
}

bool checkedBefore(jobject given, jfieldID fid) {
    if (!isAgentHandle(given)) return false;
    for (const auto& c : tFields.checked) {
        if (c.first == given && c.second == fid) return true;
    }
    return false;
}

void rememberChecked(jobject given, jfieldID fid) {
    if (!isAgentHandle(given)) return;
    ThreadFields& t = tFields;
    t.checked[t.next] = {given, fid};
    t.next = (t.next + 1) % kCheckedAccesses;
}

// The field of |object|'s class among |fields|; null when none is.
const FieldInfo* instanceField(JNIEnv* env, jobject object, const Fields& fields) {
    for (const FieldInfo& f : fields) {
        if (!f.isStatic && gOrig.IsInstanceOf(env, object, f.declaring)) return &f;
    }
    return nullptr;
}

const FieldInfo* staticField(JNIEnv* env, jobject clazz, const Fields& fields) {
    for (const FieldInfo& f : fields) {
        if (gOrig.IsAssignableFrom(env, static_cast<jclass>(clazz), f.declaring)) return &f;
    }
    return nullptr;
}

// The field |fid| names for |object|, as ART's CheckStaticFieldID and
// CheckInstanceFieldID find it; a failure when it names none of it.
const FieldInfo& fieldFor(JNIEnv* env, const char* name, jobject object, jfieldID fid,
                          bool isStatic, const Fields* fields) {
    const FieldInfo* f =
            isStatic ? staticField(env, object, *fields) : instanceField(env, object, *fields);
    if (f == nullptr) fields = fieldsOf(fid, true);  // named since this thread last looked
    if (f == nullptr && fields != nullptr) {
        f = isStatic ? staticField(env, object, *fields) : instanceField(env, object, *fields);
    }
    if (f != nullptr) return *f;
    if (isStatic) {
        fail(Rule::FieldAccess, name, "static jfieldID %p not valid for class java.lang.Class<%s>",
             static_cast<void*>(fid), className(static_cast<jclass>(object)).c_str());
    }
    fail(Rule::FieldAccess, name, "jfieldID %s not valid for an object of class %s",
         fields->front().pretty.c_str(), prettyTypeOf(env, object).c_str());
}

}  // namespace

void noteFieldID(JNIEnv* env, jclass clazz, jfieldID fid, bool isStatic) {
    jclass declaring = nullptr;
    char* fieldName = nullptr;
    char* sig = nullptr;
    if (gJvmti->GetFieldDeclaringClass(clazz, fid, &declaring) != JVMTI_ERROR_NONE ||
        gJvmti->GetFieldName(declaring, fid, &fieldName, &sig, nullptr) != JVMTI_ERROR_NONE) {
        return;  // not one the agent can tell: its accesses go unchecked
    }
    FieldInfo f;
    f.isStatic = isStatic;
    f.type = sig[0] == '[' ? 'L' : sig[0];
    f.typeName = prettyDescriptor(sig);
    f.pretty = f.typeName + " " + className(declaring) + "." + fieldName;
    gJvmti->Deallocate(reinterpret_cast<unsigned char*>(fieldName));
    gJvmti->Deallocate(reinterpret_cast<unsigned char*>(sig));
    {
        std::lock_guard<std::mutex> lock(gFieldsMutex);
        Fields& known = gFields[fid];
        bool seen = false;
        for (const FieldInfo& k : known)
            seen = seen || (k.pretty == f.pretty && k.isStatic == isStatic);
        if (!seen) {
            f.declaring = static_cast<jclass>(gOrig.NewGlobalRef(env, declaring));
            known.push_back(std::move(f));
        }
    }
    gOrig.DeleteLocalRef(env, declaring);
}

void checkFieldAccess(JNIEnv* env, const char* name, jobject given, jobject object, jfieldID fid,
                      bool isStatic, char type) {
    if (fid == nullptr) fail(Rule::FieldID, name, "jfieldID was NULL");
    if (!isStatic && (object == nullptr || isClearedWeak(env, object))) {
        fail(Rule::FieldAccess, name, "field operation on NULL object: %p",
             static_cast<void*>(given));
    }
    if (checkedBefore(given, fid)) return;
    const Fields* fields = fieldsOf(fid, false);
    if (fields == nullptr) fields = fieldsOf(fid, true);
    if (fields == nullptr || fields->empty()) return;
    const FieldInfo& f = fieldFor(env, name, object, fid, isStatic, fields);
    if (isStatic && !f.isStatic) {
        fail(Rule::FieldAccess, name, "attempt to access non-static field %s: %p", f.pretty.c_str(),
             static_cast<void*>(fid));
    }
    if (f.type != type) {
        const std::string wrong = type == 'L' ? "java.lang.Object" : prettyDescriptor({type});
        fail(Rule::FieldAccess, name,
             "attempt to access field %s of type %s with the wrong type %s: %p", f.pretty.c_str(),
             f.typeName.c_str(), wrong.c_str(), static_cast<void*>(fid));
    }
    rememberChecked(given, fid);
}

}  // namespace artcheck
