// Parses FinTS request messages with hbci4java's own syntax definitions, as an independent check
// of the bytes our segments write. One JVM reads every case of a list file:
//   <name> TAB <syntax file, e.g. hbci-300.xml> TAB <message type> TAB <check sequence 0|1> TAB <hex>
// and prints, per case, "CASE <name>", then the message's data elements sorted as
// path TAB hex of the value's ISO-8859-1 bytes, or one line "ERROR <reason>".
//
// Run: java -cp /usr/share/java/hbci4j-core.jar FinTSParse.java list.txt
import java.io.BufferedReader;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.HashMap;
import java.util.Map;
import java.util.Properties;
import java.util.TreeMap;
import org.kapott.hbci.callback.HBCICallbackConsole;
import org.kapott.hbci.manager.HBCIUtils;
import org.kapott.hbci.manager.MsgGen;
import org.kapott.hbci.protocol.MSG;

public class FinTSParse {
  private static final Map<String, MsgGen> GENERATORS = new HashMap<>();

  private static MsgGen generator(String xml) throws Exception {
    MsgGen gen = GENERATORS.get(xml);
    if (gen == null) {
      try (InputStream in = FinTSParse.class.getClassLoader().getResourceAsStream(xml)) {
        if (in == null) {
          throw new IllegalArgumentException("no syntax file " + xml);
        }
        gen = new MsgGen(in);
      }
      GENERATORS.put(xml, gen);
    }
    return gen;
  }

  private static byte[] fromHex(String hex) {
    byte[] out = new byte[hex.length() / 2];
    for (int i = 0; i < out.length; i++) {
      out[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
    }
    return out;
  }

  private static String toHex(String value) {
    StringBuilder sb = new StringBuilder();
    for (byte b : value.getBytes(StandardCharsets.ISO_8859_1)) {
      sb.append(String.format("%02x", b & 0xff));
    }
    return sb.toString();
  }

  public static void main(String[] args) throws Exception {
    HBCIUtils.init(new Properties(), new HBCICallbackConsole());
    HBCIUtils.setParam("log.loglevel.default", "0");
    StringBuilder out = new StringBuilder();
    try (BufferedReader reader = Files.newBufferedReader(Paths.get(args[0]), StandardCharsets.US_ASCII)) {
      String line;
      while ((line = reader.readLine()) != null) {
        if (line.isEmpty()) {
          continue;
        }
        String[] f = line.split("\t", -1);
        out.append("CASE ").append(f[0]).append('\n');
        try {
          String text = new String(fromHex(f[4]), StandardCharsets.ISO_8859_1);
          MsgGen gen = generator(f[1]);
          boolean checkSeq = f[3].equals("1") ? MSG.CHECK_SEQ : MSG.DONT_CHECK_SEQ;
          MSG msg = new MSG(f[2], text, text.length(), gen, checkSeq, true);
          TreeMap<String, String> sorted = new TreeMap<>();
          for (Map.Entry<Object, Object> e : msg.getData().entrySet()) {
            sorted.put((String) e.getKey(), (String) e.getValue());
          }
          for (Map.Entry<String, String> e : sorted.entrySet()) {
            out.append(e.getKey()).append('\t').append(toHex(e.getValue())).append('\n');
          }
        } catch (Throwable t) {
          String reason = String.valueOf(t.getMessage()).replace('\n', ' ');
          out.append("ERROR ").append(t.getClass().getSimpleName()).append(": ").append(reason).append('\n');
        }
      }
    }
    System.out.print(out);
    System.out.flush();
    System.exit(0);
  }
}
