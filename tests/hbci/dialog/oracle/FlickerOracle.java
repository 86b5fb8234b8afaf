import java.nio.file.Files;
import java.nio.file.Path;
import org.kapott.hbci.manager.FlickerCode;

// hbci4java's reading of each challenge line, one JVM for all: its HHD version and LC, render()
// and the parts, tab-separated ("-" for a missing part, "ERROR" when it refuses the challenge).
public class FlickerOracle {
  static String part(FlickerCode.DE de) {
    return de == null || de.data == null ? "-" : de.data;
  }

  public static void main(String[] args) throws Exception {
    StringBuilder out = new StringBuilder();
    for (String line : Files.readAllLines(Path.of(args[0]))) {
      if (line.isEmpty()) continue;
      try {
        FlickerCode code = new FlickerCode(line);
        StringBuilder controls = new StringBuilder();
        for (Integer b : code.startCode.controlBytes) {
          if (controls.length() > 0) controls.append(',');
          controls.append(b);
        }
        out.append(code.version).append('\t').append(code.lc).append('\t')
            .append(code.render()).append('\t').append(part(code.startCode)).append('\t')
            .append(controls.length() == 0 ? "-" : controls.toString()).append('\t')
            .append(part(code.de1)).append('\t').append(part(code.de2)).append('\t')
            .append(part(code.de3)).append('\n');
      } catch (Exception e) {
        out.append("ERROR\t").append(e.getClass().getSimpleName()).append('\n');
      }
    }
    System.out.print(out);
  }
}
