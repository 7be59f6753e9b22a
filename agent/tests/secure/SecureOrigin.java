// An HTTP origin over SSL 3.0 for the agent's end-to-end tests, run with
// `java SecureOrigin.java --cert C --key K --suites S [--port P] [--host A[,A...]] [--big N] [--client-ca CA]`
// and the SSL peer's ssl3.security. It listens on each address A (127.0.0.1 unless given), on
// one port for all of them. With --client-ca it requires a client certificate issued by CA.
//
// Prints "PORT <n>" when listening, then per connection "SESSION <id hex>" and
// "CLIENT <subject>" (or "CLIENT -") once the handshake is done, one "HEADER <line>" per
// request header line, and "DONE" (or "FAILED <reason>"). Each connection carries one
// request: /set-cookie answers with a SECURE cookie and a plain one, /set-cookie-as/V with
// the cookie line "Set-Cookie: V" (V percent-encoded in the path), /many-cookies with
// 1,100 SECURE cookies f0 to f1099 (/many-cookies/N with N of them, /many-cookies/N/A with
// the attributes A, percent-encoded, added to each), /page an HTML page with a frame of
// /part, /big answers --big bytes, /chunked a chunked answer that keeps the connection open
// until the client closes it, /record no answer but "RECEIVED <hex>" (or "RECEIVED -") with
// every byte that followed the header once the client has gone, /echo-chunked the content of
// its chunked request body, anything else a short body ("hello <subject>" when a client
// certificate was asked for); every other answer ends with the connection. A line "SYNC" on
// its input is answered with "SYNCED" behind every line printed before it.
import java.io.*;
import java.net.*;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.security.*;
import java.security.cert.*;
import java.security.spec.*;
import java.util.*;
import javax.net.ssl.*;

public class SecureOrigin {
    static Map<String, String> options(String[] args) {
        Map<String, String> opt = new HashMap<>();
        for (int i = 0; i + 1 < args.length; i += 2) opt.put(args[i], args[i + 1]);
        return opt;
    }

    static X509Certificate certificate(String file) throws Exception {
        try (InputStream in = Files.newInputStream(Path.of(file))) {
            return (X509Certificate) CertificateFactory.getInstance("X.509").generateCertificate(in);
        }
    }

    static SSLContext context(Map<String, String> opt) throws Exception {
        PrivateKey key = KeyFactory.getInstance("RSA").generatePrivate(
            new PKCS8EncodedKeySpec(Files.readAllBytes(Path.of(opt.get("--key")))));
        KeyStore ks = KeyStore.getInstance("PKCS12");
        ks.load(null, null);
        ks.setKeyEntry("origin", key, "pw".toCharArray(), new java.security.cert.Certificate[] {certificate(opt.get("--cert"))});
        KeyManagerFactory kmf = KeyManagerFactory.getInstance("SunX509");
        kmf.init(ks, "pw".toCharArray());
        TrustManager[] trust = null;
        if (opt.containsKey("--client-ca")) {
            KeyStore ts = KeyStore.getInstance("PKCS12");
            ts.load(null, null);
            ts.setCertificateEntry("client-ca", certificate(opt.get("--client-ca")));
            TrustManagerFactory tmf = TrustManagerFactory.getInstance("PKIX");
            tmf.init(ts);
            trust = tmf.getTrustManagers();
        }
        SSLContext ctx = SSLContext.getInstance("SSLv3");
        ctx.init(kmf.getKeyManagers(), trust, null);
        return ctx;
    }

    static String hex(byte[] b) {
        StringBuilder s = new StringBuilder();
        for (byte x : b) s.append(String.format("%02x", x));
        return s.length() == 0 ? "-" : s.toString();
    }

    static synchronized void say(String line) {
        System.out.println(line);
        System.out.flush();
    }

    static String readLine(InputStream in) throws IOException {
        ByteArrayOutputStream line = new ByteArrayOutputStream();
        for (int c; (c = in.read()) >= 0; ) {
            if (c == '\n') break;
            if (c != '\r') line.write(c);
        }
        return line.toString(StandardCharsets.ISO_8859_1);
    }

    // The content of a chunked body, up to the empty line after its trailer.
    static byte[] readChunked(InputStream in) throws IOException {
        ByteArrayOutputStream content = new ByteArrayOutputStream();
        for (;;) {
            String sizeLine = readLine(in);
            int size = Integer.parseInt(sizeLine.split(";", 2)[0].trim(), 16);
            if (size == 0) break;
            byte[] data = in.readNBytes(size);
            if (data.length < size) throw new EOFException("chunk cut short");
            content.write(data);
            if (!readLine(in).isEmpty()) throw new IOException("chunk data longer than its size");
        }
        while (!readLine(in).isEmpty()) {
        }
        return content.toByteArray();
    }

    static void serve(SSLSocket s, int big, boolean clientAuth) {
        try (s) {
            s.setSoTimeout(120000);
            s.setTcpNoDelay(true);  // its handshake flights leave at once, as the agent's do
            s.startHandshake();
            say("SESSION " + hex(s.getSession().getId()));
            String subject = "-";
            try {
                subject = ((X509Certificate) s.getSession().getPeerCertificates()[0]).getSubjectX500Principal().getName();
            } catch (SSLPeerUnverifiedException none) {
            }
            say("CLIENT " + subject);
            InputStream in = s.getInputStream();
            String requestLine = readLine(in);
            say("HEADER " + requestLine);
            for (String line; !(line = readLine(in)).isEmpty(); ) say("HEADER " + line);
            String path = requestLine.split(" ").length > 1 ? requestLine.split(" ")[1] : "/";
            if (path.startsWith("/record")) {
                // Whatever ends the connection (a close with or without its alert), what came is told.
                ByteArrayOutputStream received = new ByteArrayOutputStream();
                try {
                    byte[] piece = new byte[4096];
                    for (int n; (n = in.read(piece)) >= 0; ) received.write(piece, 0, n);
                } catch (IOException ended) {
                }
                say("RECEIVED " + hex(received.toByteArray()));
                return;
            }
            if (path.startsWith("/chunked")) {
                // A chunked answer that keeps the connection: its end is the last chunk, never the close.
                OutputStream out = s.getOutputStream();
                out.write(("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n"
                        + "Connection: keep-alive\r\n\r\n6\r\nchunky\r\n0\r\n\r\n").getBytes(StandardCharsets.ISO_8859_1));
                out.flush();
                while (in.read() >= 0) {
                }
                say("DONE");
                return;
            }
            byte[] body;
            StringBuilder head = new StringBuilder("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n");
            if (path.startsWith("/set-cookie-as/")) {
                String value = URLDecoder.decode(path.substring("/set-cookie-as/".length()), StandardCharsets.UTF_8);
                head.append("Set-Cookie: ").append(value).append("\r\n");
                body = "cookie set".getBytes(StandardCharsets.US_ASCII);
            } else if (path.startsWith("/set-cookie")) {
                head.append("Set-Cookie: kept=secret-cookie-value; path=/; secure\r\n");
                head.append("Set-Cookie: shown=plain; path=/\r\n");
                body = "cookies set".getBytes(StandardCharsets.US_ASCII);
            } else if (path.startsWith("/many-cookies")) {
                String[] asked = path.startsWith("/many-cookies/")
                    ? path.substring("/many-cookies/".length()).split("/", 2) : new String[] {"1100"};
                int count = Integer.parseInt(asked[0]);
                String more = asked.length > 1 ? "; " + URLDecoder.decode(asked[1], StandardCharsets.UTF_8) : "";
                for (int i = 0; i < count; i++)
                    head.append("Set-Cookie: f").append(i).append("=v; secure").append(more).append("\r\n");
                body = "many cookies set".getBytes(StandardCharsets.US_ASCII);
            } else if (path.startsWith("/page")) {
                // A page that makes the browser come back for a part of it.
                head.setLength(0);
                head.append("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n");
                body = "<html><body><p id=\"page\">secure page</p><iframe src=\"/part\"></iframe></body></html>"
                        .getBytes(StandardCharsets.US_ASCII);
            } else if (path.startsWith("/echo-chunked")) {
                body = readChunked(in);
            } else if (path.startsWith("/big")) {
                body = new byte[big];
                for (int i = 0; i < big; i++) body[i] = (byte) ('a' + i % 26);
            } else {
                body = (clientAuth ? "hello " + subject : "secure body text").getBytes(StandardCharsets.UTF_8);
            }
            head.append("Content-Length: ").append(body.length).append("\r\n\r\n");
            OutputStream out = s.getOutputStream();
            out.write(head.toString().getBytes(StandardCharsets.ISO_8859_1));
            out.write(body);
            out.flush();
            say("DONE");
        } catch (Exception e) {
            say("FAILED " + e.toString().replace('\n', ' '));
        }
    }

    public static void main(String[] args) throws Exception {
        Map<String, String> opt = options(args);
        SSLServerSocketFactory factory = context(opt).getServerSocketFactory();
        int port = Integer.parseInt(opt.getOrDefault("--port", "0"));
        boolean clientAuth = opt.containsKey("--client-ca");
        int big = Integer.parseInt(opt.getOrDefault("--big", "0"));
        List<SSLServerSocket> listeners = new ArrayList<>();
        for (String host : opt.getOrDefault("--host", "127.0.0.1").split(",")) {
            SSLServerSocket listener = (SSLServerSocket) factory.createServerSocket(port, 50, InetAddress.getByName(host));
            listener.setEnabledProtocols(new String[] {"SSLv3"});
            listener.setEnabledCipherSuites(opt.get("--suites").split(","));
            listener.setNeedClientAuth(clientAuth);
            port = listener.getLocalPort();  // the next addresses take the port the first was given
            listeners.add(listener);
        }
        say("PORT " + port);
        Thread sync = new Thread(() -> {
            try {
                BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.US_ASCII));
                for (String line; (line = in.readLine()) != null; )
                    if (line.equals("SYNC")) say("SYNCED");
            } catch (IOException e) {
            }
        });
        sync.setDaemon(true);
        sync.start();
        for (SSLServerSocket listener : listeners) {
            new Thread(() -> {
                try {
                    while (true) {
                        SSLSocket s = (SSLSocket) listener.accept();
                        new Thread(() -> serve(s, big, clientAuth)).start();
                    }
                } catch (IOException e) {
                    say("FAILED " + e.toString().replace('\n', ' '));
                }
            }).start();
        }
    }
}
