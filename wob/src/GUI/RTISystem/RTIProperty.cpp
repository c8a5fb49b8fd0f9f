// Property kinds whose behaviour does not depend on the value type.
#include "GUI/RTISystem/RTIProperty.h"

#include "GUI/RTISystem/ConfigSerializer.h"
#include "Script/sqcompat.h"
#include "qe/Print.h"

// Scripts come with downloaded content: a property they may not use is a
// script error ("cannot read" / "cannot write"), never a stop.
SQInteger cRTIProperty::PushToSQStack(SQVM*, cObjectPtr)
{
    // The negative result alone signals the failure; nothing has been pushed on the VM's stack.
    return -1;
}

SQInteger cRTIProperty::PopFromSQStack(SQVM*, cObjectPtr)
{
    return -1;
}

void cObjPtrBaseRTIProperty::SerializeFrom(cObjectPtr object, const Qe::ConfigNode& node, cConfigSerializer* serializer)
{
    // A block is built here and now, while any other value is only a path, kept until the whole
    // file is built, so it may name an object that comes later.
    if (node.value.isBlock()) {
        const cObjectPtr made = RTICreateObject(serializer, node);
        if (!SetObjPtrProperty(object, made)) {
            // Only a serializer builds objects.
            serializer->ReportError("object of a class the property cannot hold, left out", node.name);
            // The refused object is already registered under its path, so without this a later
            // reference could still find it.
            serializer->Discard(made);
        }
        return;
    }
    // Constants are replaced first, so a constant's name can stand for the path.
    RTIAddReference(serializer, object, this, RTIGetValue(serializer, node.value).getString());
}

void cRTIFunctionProperty::SerializeFrom(cObjectPtr, const Qe::ConfigNode&, cConfigSerializer* serializer)
{
    RTIValueError(serializer, m_Name, "a function cannot be set from configuration");
}

SQInteger cRTIFunctionProperty::CallFromSQStack(SQVM*, cObjectPtr)
{
    return -1;
}

SQInteger RTIScriptArgumentCount(SQVM* vm)
{
    // Squirrel's count includes the environment object in slot 1, so a plain call with two
    // arguments gives 3.
    return sq_gettop(vm);
}

Qe::String RTIElementName(Qe::PureString nodeName, int index)
{
    // Node "Items" with index 2 gives "Items:2", using the separator of object paths.
    Qe::String name;
    name.format("%n:%n", nodeName, index);
    return name;
}

const Qe::ConfigValue& RTIGetValue(cConfigSerializer* serializer, const Qe::ConfigValue& value)
{
    // Without a serializer there are no constants, and the caller gets its own value back by
    // reference.
    return serializer ? serializer->GetValue(value) : value;
}

cObjectPtr RTICreateObject(cConfigSerializer* serializer, const Qe::ConfigNode& node)
{
    return serializer ? serializer->CreateObject(node) : cObjectPtr();
}

cObjectPtr RTICreateObject(cConfigSerializer* serializer, Qe::PureString name, const Qe::ConfigValue& value)
{
    return serializer ? serializer->CreateObject(name, value) : cObjectPtr();
}

void RTIAddReference(cConfigSerializer* serializer, cObjectPtr owner, cReferencedRTIProperty* property,
                     Qe::PureString reference)
{
    // Without a serializer the reference is dropped silently.
    if (serializer) serializer->AddReference(owner, property, reference);
}
