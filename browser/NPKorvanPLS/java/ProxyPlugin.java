// The class through which a page's script reaches the plug-in over LiveConnect. Its two
// methods are natives of NPKorvanPLS.dll: the browser binds them when the plug-in hands it
// this class. Written for the browsers' Java 1.1 virtual machine.
public class ProxyPlugin extends netscape.plugin.Plugin {
    public ProxyPlugin() {
    }

    // Registers host and port with the agent; answers an empty string.
    public native String SetHostName(String host, String port);

    // Does nothing: the plug-in never closes the agent.
    public native void UnloadPelorin();
}
