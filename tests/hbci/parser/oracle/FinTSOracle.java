// The independent reference for the FinTS answer tests: hbci4java generates the plain answer
// messages from drawn element values and parses the bank's PIN/TAN answers back into its own
// element paths.
//
//   java -cp /usr/share/java/hbci4j-core.jar FinTSOracle.java gen SPEC...
//     SPEC: first line "<hbci version 300|220> <message type> [segment types left out]", then one "path<TAB>hex value" line
//     per element (values are ISO 8859-1 bytes in hex). Writes SPEC with ".spec" replaced by
//     ".plain": the message as hbci4java writes it (size, numbering, escapes, '@n@').
//   java -cp /usr/share/java/hbci4j-core.jar FinTSOracle.java parse [-o DIR] ANSWER...
//     ANSWER: "<message type>-<hbci version>-<name>.fints", a PIN/TAN answer (HNVSK:998 and
//     HNVSD:999 around the signed segments). Writes the element paths hbci4java reads as sorted
//     "path=value" lines (values with control or non-ASCII bytes as "path=hex:..."), to
//     DIR/<name>.dump or, without -o, to standard output after a "== <file>" line. A SEPA order
//     list's pain document is also read by hbci4java's SEPA parser, as the job would read it:
//     "<path>.sepapain.pain[_n].<name>" per transaction, or "<path>.sepapain.pain.error".
import java.io.ByteArrayInputStream;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Properties;

import javax.xml.parsers.DocumentBuilder;
import javax.xml.parsers.DocumentBuilderFactory;

import org.kapott.hbci.GV.parsers.ISEPAParser;
import org.kapott.hbci.GV.parsers.SEPAParserFactory;
import org.kapott.hbci.callback.HBCICallbackConsole;
import org.kapott.hbci.exceptions.OverwriteException;
import org.kapott.hbci.manager.HBCIUtils;
import org.kapott.hbci.manager.MsgGen;
import org.kapott.hbci.protocol.MSG;
import org.kapott.hbci.sepa.SepaVersion;
import org.w3c.dom.Document;
import org.w3c.dom.Element;
import org.w3c.dom.NodeList;

public class FinTSOracle {
    private static final Map<String, MsgGen> GENS = new HashMap<>();

    static MsgGen gen(String version) throws Exception {
        return gen(version, List.of());
    }

    // A generator whose message and group definitions lack the segment types in drop: where several
    // versions of a segment share one path (UPD.UPA is UPA2, UPA3 and UPA4), this picks the version.
    static MsgGen gen(String version, List<String> drop) throws Exception {
        String key = version + " " + String.join(" ", drop);
        MsgGen g = GENS.get(key);
        if (g == null) {
            try (InputStream in = MsgGen.class.getClassLoader().getResourceAsStream("hbci-" + version + ".xml")) {
                if (in == null) throw new IllegalArgumentException("no syntax file for hbci version " + version);
                if (drop.isEmpty()) {
                    g = new MsgGen(in);
                } else {
                    DocumentBuilderFactory f = DocumentBuilderFactory.newInstance();
                    f.setIgnoringComments(true);
                    f.setIgnoringElementContentWhitespace(true);
                    f.setValidating(true);
                    DocumentBuilder b = f.newDocumentBuilder();
                    b.setErrorHandler(null);
                    Document doc = b.parse(in);
                    NodeList segs = doc.getElementsByTagName("SEG");
                    List<Element> gone = new ArrayList<>();
                    for (int i = 0; i < segs.getLength(); ++i) {
                        Element e = (Element) segs.item(i);
                        String parent = e.getParentNode().getNodeName();
                        if ((parent.equals("SFdef") || parent.equals("MSGdef")) && drop.contains(e.getAttribute("type")))
                            gone.add(e);
                    }
                    for (Element e : gone) e.getParentNode().removeChild(e);
                    g = new MsgGen(doc);
                }
            }
            GENS.put(key, g);
        }
        return g;
    }

    static String latin1(byte[] b) { return new String(b, StandardCharsets.ISO_8859_1); }

    static String fromHex(String hex) {
        byte[] b = new byte[hex.length() / 2];
        for (int i = 0; i < b.length; ++i) b[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        return latin1(b);
    }

    static String printable(String v) {
        for (int i = 0; i < v.length(); ++i) {
            char c = v.charAt(i);
            if (c < 0x20 || c > 0x7e || c == '\\') {
                StringBuilder s = new StringBuilder("hex:");
                for (byte x : v.getBytes(StandardCharsets.ISO_8859_1)) s.append(String.format("%02x", x & 0xff));
                return s.toString();
            }
        }
        return v;
    }

    static void generate(Path spec) throws Exception {
        List<String> lines = Files.readAllLines(spec, StandardCharsets.ISO_8859_1);
        String[] head = lines.get(0).trim().split(" ");
        List<String> drop = new ArrayList<>();
        for (int i = 2; i < head.length; ++i) drop.add(head[i]);
        MsgGen g = gen(head[0], drop);
        g.reset();
        for (String line : lines.subList(1, lines.size())) {
            if (line.isEmpty()) continue;
            int tab = line.indexOf('\t');
            try {
                g.set(head[1] + "." + line.substring(0, tab), fromHex(line.substring(tab + 1)));
            } catch (OverwriteException e) {
                // the syntax file fixes this element (e.g. the PIN/TAN algorithm codes); its value holds
            }
        }
        MSG msg = g.generate(head[1]);
        String out = spec.toString().replaceAll("\\.spec$", "") + ".plain";
        Files.write(Path.of(out), msg.toString(0).getBytes(StandardCharsets.ISO_8859_1));
    }

    // hbci4java's PIN/TAN path: the answer is first read as the encrypted frame, then the content
    // of the encrypted-data segment is put between the message head and trailer and read as the
    // message type that was asked for.
    static List<String> parse(Path file) throws Exception {
        String name = file.getFileName().toString().replaceAll("\\.fints$", "");
        String[] parts = name.split("-", 3);
        MsgGen g = gen(parts[1]);
        String text = latin1(Files.readAllBytes(file));
        MSG crypted = new MSG("CryptedRes", text, text.length(), g, MSG.DONT_CHECK_SEQ, MSG.CHECK_VALIDS);
        Properties frame = crypted.getData();
        String inner = frame.getProperty("CryptData.data");
        if (inner == null) throw new IllegalStateException(name + ": no encrypted data");
        if (inner.startsWith("B")) inner = inner.substring(1);
        int headEnd = text.indexOf('\'') + 1;
        int tailStart = text.lastIndexOf('\'', text.length() - 2) + 1;
        String plain = text.substring(0, headEnd) + inner + text.substring(tailStart);
        MSG msg = new MSG(parts[0], plain, plain.length(), g, MSG.DONT_CHECK_SEQ, MSG.CHECK_VALIDS);
        Properties data = msg.getData();
        List<String> out = new ArrayList<>();
        for (String key : data.stringPropertyNames()) {
            out.add(key + "=" + printable(data.getProperty(key)));
            if (key.endsWith(".sepapain")) out.addAll(painLines(key, data.getProperty(key)));
        }
        for (String key : frame.stringPropertyNames())
            if (!key.startsWith("CryptData.") && !key.startsWith("MsgHead.") && !key.startsWith("MsgTail.")) out.add("CryptedRes." + key + "=" + printable(frame.getProperty(key)));
        Collections.sort(out);
        return out;
    }

    // The transactions of a pain document as hbci4java's SEPA parser reads them (the parser the
    // order-list jobs use), or why it cannot.
    @SuppressWarnings("unchecked")
    static List<String> painLines(String key, String value) {
        List<String> out = new ArrayList<>();
        byte[] bytes = value.getBytes(StandardCharsets.ISO_8859_1);
        try {
            SepaVersion version = SepaVersion.autodetect(new ByteArrayInputStream(bytes));
            if (version == null) throw new IllegalArgumentException("no pain version");
            ISEPAParser<List<Properties>> parser = SEPAParserFactory.get(version);
            List<Properties> rows = new ArrayList<>();
            parser.parse(new ByteArrayInputStream(bytes), rows);
            for (int i = 0; i < rows.size(); ++i) {
                Properties row = rows.get(i);
                String prefix = key + ".pain" + (i == 0 ? "" : "_" + (i + 1)) + ".";
                for (String name : row.stringPropertyNames())
                    out.add(prefix + name + "=" + printable(utf8(row.getProperty(name))));
            }
        } catch (Exception e) {
            out.add(key + ".pain.error=" + e.getClass().getSimpleName());
        }
        return out;
    }

    // The dumps are ISO 8859-1: a text read from a UTF-8 document goes in as its UTF-8 bytes.
    static String utf8(String text) { return latin1(text.getBytes(StandardCharsets.UTF_8)); }

    public static void main(String[] args) throws Exception {
        HBCIUtils.init(new Properties(), new HBCICallbackConsole());
        if (args.length < 1) throw new IllegalArgumentException("usage: gen SPEC... | parse [-o DIR] ANSWER... | pain DOCUMENT...");
        if (args[0].equals("gen")) {
            // Every spec is tried; one that hbci4java refuses leaves SPEC.error with the reason.
            boolean failed = false;
            for (int i = 1; i < args.length; ++i) {
                try {
                    generate(Path.of(args[i]));
                } catch (Exception e) {
                    failed = true;
                    String err = args[i].replaceAll("\\.spec$", "") + ".error";
                    StringBuilder why = new StringBuilder();
                    for (Throwable t = e; t != null; t = t.getCause()) why.append(t).append('\n');
                    Files.write(Path.of(err), why.toString().getBytes(StandardCharsets.ISO_8859_1));
                }
            }
            if (failed) System.exit(1);
            return;
        }
        if (args[0].equals("pain")) {
            // One pain document as the SEPA parser reads it, a "pain.NAME=VALUE" line each.
            for (int i = 1; i < args.length; ++i)
                for (String line : painLines("order", latin1(Files.readAllBytes(Path.of(args[i])))))
                    System.out.println(line);
            return;
        }
        if (!args[0].equals("parse")) throw new IllegalArgumentException("unknown mode " + args[0]);
        int i = 1;
        Path dir = null;
        if (args.length > 2 && args[1].equals("-o")) { dir = Path.of(args[2]); i = 3; }
        boolean failed = false;
        for (; i < args.length; ++i) {
            Path file = Path.of(args[i]);
            List<String> lines;
            try {
                lines = parse(file);
            } catch (Exception e) {
                failed = true;
                System.err.println("== " + file.getFileName() + ": " + e);
                if (dir != null) {
                    String name = file.getFileName().toString().replaceAll("\\.fints$", "");
                    Files.write(dir.resolve(name + ".error"), e.toString().getBytes(StandardCharsets.ISO_8859_1));
                }
                continue;
            }
            String text = String.join("\n", lines) + "\n";
            if (dir == null) {
                System.out.print("== " + file.getFileName() + "\n" + text);
            } else {
                String name = file.getFileName().toString().replaceAll("\\.fints$", "");
                Files.write(dir.resolve(name + ".dump"), text.getBytes(StandardCharsets.ISO_8859_1));
            }
        }
        if (failed) System.exit(1);
    }
}
