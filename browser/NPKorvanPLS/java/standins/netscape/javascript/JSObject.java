// Compile-only stand-in for the browser's own class, never shipped: the plug-in class only
// names the type.
package netscape.javascript;

public abstract class JSObject {
}
