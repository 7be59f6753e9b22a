// The origin of the secure-road benchmark, run with
// `java BenchOrigin.java --cert C --key K --suites S [--port P] [--plain 1]` and the SSL
// peer's ssl3.security: over SSL 3.0, or plain with --plain 1, so that both roads meet
// an origin that differs only in SSL.
//
// Prints "PORT <n>" when listening, then per SSL connection "SESSION <id hex>". Each
// connection carries one request, as the agent opens one per secure request: /big answers
// a megabyte, anything else a short body; every answer ends with the connection.
import java.io.*;
import java.net.*;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.security.*;
import java.security.cert.*;
import java.security.spec.*;
import java.util.*;
import java.util.concurrent.*;
import javax.net.ssl.*;

public class BenchOrigin {
    static final byte[] BIG = new byte[1 << 20];
    static final byte[] SMALL = "secure body text".getBytes(StandardCharsets.US_ASCII);

    static Map<String, String> options(String[] args) {
        Map<String, String> opt = new HashMap<>();
        for (int i = 0; i + 1 < args.length; i += 2) opt.put(args[i], args[i + 1]);
        return opt;
    }

    static SSLContext context(String certFile, String keyFile) throws Exception {
        CertificateFactory cf = CertificateFactory.getInstance("X.509");
        java.security.cert.Certificate cert;
        try (InputStream in = Files.newInputStream(Path.of(certFile))) { cert = cf.generateCertificate(in); }
        PrivateKey key = KeyFactory.getInstance("RSA").generatePrivate(new PKCS8EncodedKeySpec(Files.readAllBytes(Path.of(keyFile))));
        KeyStore ks = KeyStore.getInstance("PKCS12");
        ks.load(null, null);
        ks.setKeyEntry("origin", key, "pw".toCharArray(), new java.security.cert.Certificate[] {cert});
        KeyManagerFactory kmf = KeyManagerFactory.getInstance("SunX509");
        kmf.init(ks, "pw".toCharArray());
        SSLContext ctx = SSLContext.getInstance("SSLv3");
        ctx.init(kmf.getKeyManagers(), null, null);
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

    // The request line; the rest of the head is read and dropped.
    static String readHead(InputStream in) throws IOException {
        String first = null;
        ByteArrayOutputStream line = new ByteArrayOutputStream();
        for (int c; (c = in.read()) >= 0; ) {
            if (c == '\r') continue;
            if (c != '\n') {
                line.write(c);
                continue;
            }
            if (line.size() == 0) break;
            if (first == null) first = line.toString(StandardCharsets.ISO_8859_1);
            line.reset();
        }
        return first == null ? "" : first;
    }

    static void serve(Socket s) {
        try (s) {
            s.setSoTimeout(60000);
            s.setTcpNoDelay(true);
            if (s instanceof SSLSocket ssl) {
                ssl.startHandshake();
                say("SESSION " + hex(ssl.getSession().getId()));
            }
            InputStream in = new BufferedInputStream(s.getInputStream());
            String[] requestLine = readHead(in).split(" ");
            byte[] body = requestLine.length > 1 && requestLine[1].startsWith("/big") ? BIG : SMALL;
            String head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + body.length + "\r\n\r\n";
            OutputStream out = s.getOutputStream();
            out.write(head.getBytes(StandardCharsets.ISO_8859_1));
            out.write(body);
            out.flush();
        } catch (Exception e) {
            say("FAILED " + e.toString().replace('\n', ' '));
        }
    }

    public static void main(String[] args) throws Exception {
        Map<String, String> opt = options(args);
        int port = Integer.parseInt(opt.getOrDefault("--port", "0"));
        InetAddress loopback = InetAddress.getByName("127.0.0.1");
        ServerSocket listener;
        if (opt.getOrDefault("--plain", "0").equals("1")) {
            listener = new ServerSocket(port, 200, loopback);
        } else {
            SSLServerSocket ssl = (SSLServerSocket) context(opt.get("--cert"), opt.get("--key")).getServerSocketFactory()
                                                        .createServerSocket(port, 200, loopback);
            ssl.setEnabledProtocols(new String[] {"SSLv3"});
            ssl.setEnabledCipherSuites(opt.get("--suites").split(","));
            listener = ssl;
        }
        for (int i = 0; i < BIG.length; i++) BIG[i] = (byte) ('a' + i % 26);
        say("PORT " + listener.getLocalPort());
        ExecutorService workers = Executors.newCachedThreadPool();
        while (true) {
            Socket s = listener.accept();
            workers.execute(() -> serve(s));
        }
    }
}
