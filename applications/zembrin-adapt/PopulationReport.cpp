/*
 * Builds one self-contained HTML page for a population run. For each figure it checks the row's
 * adaptation.csv in the figure's folder, measures the saved avatar.xml and exports it as binary
 * glTF, or else takes the failure from the run's summary. Write gathers a Reached for every
 * figure, then has Scatter draw a stature-mass plot and FigureSection draw a table of targets
 * against reached values with an embedded 3D view. Finally it appends the embedded viewer script
 * and a start snippet and writes report.html into the output folder.
 */
#include "PopulationReport.h"

#include "AccuracyReport.h"
#include "Summary.h"

#include <Morvex/GltfExporter.h>
#include <Morvex/MeasureTargetSolver.h>
#include <Ostrel/BoundaryManikins.h>

#include <dtAnim/cal3ddatabase.h>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace fs = std::filesystem;

// The bundled 3D viewer (three.js and viewer.js), embedded by the build.
extern "C" const char zembrin_report_viewer_begin[];
// The script is the range from begin up to, but not including, end.
extern "C" const char zembrin_report_viewer_end[];

namespace
{
   const char* const REPORT = "report.html";
   // WIDTH and HEIGHT give both the SVG size and its viewBox, so positions are in pixels.
   const int WIDTH = 640;
   const int HEIGHT = 440;
   /// Grey points of the population behind the figures.
   const std::size_t CLOUD = 600;

   std::string Format(double value, const char* format)
   {
      // A missing measure is NaN and prints as "-" in tables and axis labels.
      if (std::isnan(value))
      {
         return "-";
      }
      char text[48];
      // snprintf cuts the text off at the buffer size instead of writing past it.
      std::snprintf(text, sizeof text, format, value);
      return text;
   }

   std::string Escape(const std::string& text)
   {
      std::string escaped;
      for (char c : text)
      {
         switch (c)
         {
         case '&': escaped += "&amp;"; break;
         case '<': escaped += "&lt;"; break;
         case '>': escaped += "&gt;"; break;
         case '"': escaped += "&quot;"; break;
         default: escaped += c;
         }
      }
      return escaped;
   }

   std::string Base64(const std::string& bytes)
   {
      static const char* const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
      std::string text;
      // Every started group of 3 bytes gives 4 characters; 4 bytes reserve (4 + 2) / 3 * 4 = 8.
      text.reserve((bytes.size() + 2) / 3 * 4);
      for (std::size_t i = 0; i < bytes.size(); i += 3)
      {
         const unsigned b0 = static_cast<unsigned char>(bytes[i]);
         const unsigned b1 = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
         const unsigned b2 = i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0;
         const unsigned triple = (b0 << 16) | (b1 << 8) | b2;
         text += ALPHABET[(triple >> 18) & 63];
         text += ALPHABET[(triple >> 12) & 63];
         // Missing second or third bytes were taken as 0, and their positions become '='. One byte
         // left gives two characters and then "==".
         text += i + 1 < bytes.size() ? ALPHABET[(triple >> 6) & 63] : '=';
         text += i + 2 < bytes.size() ? ALPHABET[triple & 63] : '=';
      }
      return text;
   }

   std::string ReadBytes(const std::string& path)
   {
      std::ifstream in(path, std::ios::binary);
      // Reads the whole file as bytes; a file that cannot be opened gives an empty string.
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
   }

   /// The viewer script, safe inside a script element.
   std::string ViewerScript()
   {
      std::string script(zembrin_report_viewer_begin, zembrin_report_viewer_end);
      // Each "</" becomes "<\/", so no text in the code can end the script element early. The
      // search resumes past the three characters just written.
      for (std::string::size_type at = script.find("</"); at != std::string::npos; at = script.find("</", at + 3))
      {
         script.replace(at, 2, "<\\/");
      }
      return script;
   }

   bool IsLength(const std::string& key)
   {
      // Every target key except mass is a length in metres, which the m and mm formats below
      // assume.
      return key != "mass";
   }

   /// The miss as the tolerances count it: millimetres for heights, lengths
   /// and breadths, per cent for girths and mass.
   std::string Miss(const std::string& key, double target, double reached)
   {
      // Target 1.750 reached as 1.7512 gives "+1.2 mm"; a circumference of 0.900 reached as 0.9045
      // gives "+0.50 %".
      const bool girth = key.find("circumference") != std::string::npos || !IsLength(key);
      return girth ? Format(100.0 * (reached - target) / target, "%+.2f %%")
                   : Format(1000.0 * (reached - target), "%+.1f mm");
   }

   const char* const STYLE =
      "body{font-family:sans-serif;margin:24px;color:#222;max-width:1100px}"
      "h1{font-size:22px}h2{font-size:18px;margin-top:28px}"
      "table{border-collapse:collapse;font-size:13px}td,th{border:1px solid #ccc;padding:3px 8px;text-align:right}"
      "th:first-child,td:first-child{text-align:left}.failed{color:#b00}"
      ".figure{display:flex;gap:24px;align-items:flex-start;margin:8px 0 24px}"
      "canvas{border:1px solid #ccc;cursor:grab}.note{color:#555;font-size:12px;white-space:pre-line}";

   /// Starts the views when the page is loaded; an error reaches the console.
   const char* const START =
      "window.addEventListener('load',()=>{ZembrinViewer.showFigures(document)"
      ".then(n=>{document.body.dataset.views=String(n);})"
      ".catch(e=>{console.error('3D view: '+e);document.body.dataset.views='failed';});});";
}

PopulationReport::PopulationReport(const CommandLine& line, const PopulationTargets& targets)
   : mLine(line)
   , mTargets(targets)
{
}

const char* PopulationReport::FileName()
{
   return REPORT;
}

PopulationReport::Reached PopulationReport::Measure(const std::string& id) const
{
   Reached reached;
   std::vector<SummaryRow> rows;
   std::string problem;
   const fs::path folder = fs::path(mLine.outDir) / id;
   // A figure counts as adapted only when its folder holds an adaptation.csv with exactly one row
   // and that row is Ok. Otherwise its reason is looked up by id in the run's summary, chosen by
   // shard.
   if (!Summary::Read((folder / "adaptation.csv").string(), rows, problem) || rows.size() != 1 || !rows[0].Ok())
   {
      std::vector<SummaryRow> all;
      Summary::Read((fs::path(mLine.outDir) / Summary::FileName(mLine.shardIndex, mLine.shardCount)).string(), all,
                    problem);
      const auto row = std::find_if(all.begin(), all.end(), [&](const SummaryRow& r) { return r.id == id; });
      reached.problem = row != all.end() ? row->error : "not adapted in this run";
      return reached;
   }
   const std::string character = (folder / "avatar.xml").string();
   AccuracyReport saved(Morvex::AdaptationPipeline::Options(), nullptr, -1.0);
   dtCore::RefPtr<dtAnim::Cal3DModelWrapper> model = dtAnim::Cal3DDatabase::GetInstance().Load(character);
   // Both the measurement and the separate load used for the glTF export must succeed.
   if (!saved.Measure(character, character, problem) || !model.valid())
   {
      reached.problem = character + ": " + (problem.empty() ? "could not be read back" : problem);
      return reached;
   }
   // Every target key gets an entry, so FigureSection and Scatter find each one; NaN values print
   // as a dash.
   for (const std::string& key : Morvex::MeasureTargetSolver::GetTargetKeys())
   {
      reached.measures[key] = saved.Measured(key);
   }
   const std::string glb = (folder / "avatar.glb").string();
   // The glb is written beside avatar.xml and then read back whole for embedding; if the export
   // fails, adapted stays false and no 3D view is shown.
   if (!Morvex::GltfExporter::ExportModel(model.get(), glb, 1.0f, problem))
   {
      reached.problem = problem;
      return reached;
   }
   reached.glb = ReadBytes(glb);
   reached.adapted = true;
   return reached;
}

std::string PopulationReport::Scatter(const std::vector<PopulationTargets::Figure>& figures,
                                      const std::vector<Reached>& reached) const
{
   const Ostrel::Population& population = mTargets.GetPopulation();
   const std::size_t stature = mTargets.Index("stature");
   const std::size_t mass = mTargets.Index("mass");
   const Ostrel::Population::Statistics& s = population.GetStatistics(stature);
   const Ostrel::Population::Statistics& m = population.GetStatistics(mass);
   // Both axes span the mean plus or minus 3.5 sd. A stature mean of 1.75 with sd 0.07 gives 1.505
   // to 1.995.
   const double x0 = s.mean - 3.5 * s.sd, x1 = s.mean + 3.5 * s.sd;
   const double y0 = m.mean - 3.5 * m.sd, y1 = m.mean + 3.5 * m.sd;
   // The plot box runs from x = 60 to WIDTH - 20 and from y = 20 to bottom, leaving margins for
   // the labels.
   const int left = 60, bottom = HEIGHT - 40;
   // y is flipped so that heavier is higher. The mean stature lands at 60 + 0.5 * 560 = 340.
   auto x = [&](double v) { return left + (v - x0) / (x1 - x0) * (WIDTH - left - 20); };
   auto y = [&](double v) { return bottom - (v - y0) / (y1 - y0) * (bottom - 20); };
   auto point = [&](double a, double b) { return Format(x(a), "%.1f") + "," + Format(y(b), "%.1f"); };

   std::ostringstream svg;
   svg << "<svg id=\"scatter\" width=\"" << WIDTH << "\" height=\"" << HEIGHT << "\" viewBox=\"0 0 " << WIDTH << " "
       << HEIGHT << "\" xmlns=\"http://www.w3.org/2000/svg\" font-size=\"11\">";
   svg << "<rect x=\"" << left << "\" y=\"20\" width=\"" << WIDTH - left - 20 << "\" height=\"" << bottom - 20
       << "\" fill=\"#fafafa\" stroke=\"#999\"/>";
   // Seven ticks on each axis, at the mean and at one, two and three sd either side.
   for (int t = -3; t <= 3; ++t)
   {
      const double sv = s.mean + t * s.sd, mv = m.mean + t * m.sd;
      svg << "<text x=\"" << Format(x(sv), "%.1f") << "\" y=\"" << bottom + 14 << "\" text-anchor=\"middle\">"
          << Format(sv, "%.3f") << "</text><text x=\"" << left - 4 << "\" y=\"" << Format(y(mv) + 4, "%.1f")
          << "\" text-anchor=\"end\">" << Format(mv, "%.1f") << "</text>";
   }
   svg << "<text x=\"" << WIDTH / 2 << "\" y=\"" << HEIGHT - 6 << "\" text-anchor=\"middle\">stature (m)</text>"
       << "<text x=\"14\" y=\"" << HEIGHT / 2 << "\" transform=\"rotate(-90 14 " << HEIGHT / 2
       << ")\" text-anchor=\"middle\">mass (kg)</text>";
   for (const auto& person : population.Draw({stature, mass}, CLOUD, 1))
   {
      // Each drawn person holds its values in the order of the index list: stature, then mass.
      svg << "<circle cx=\"" << Format(x(person[0]), "%.1f") << "\" cy=\"" << Format(y(person[1]), "%.1f")
          << "\" r=\"1.5\" fill=\"#bbb\"/>";
   }
   std::vector<std::vector<double>> ellipse;
   std::string ignored;
   // If Make fails, the plot has no coverage outline and its reason is dropped.
   if (Ostrel::BoundaryManikins::Make(population, {stature, mass}, 120, mLine.coverage, ellipse, ignored))
   {
      svg << "<polygon class=\"coverage\" fill=\"none\" stroke=\"#2266cc\" stroke-width=\"1.5\" points=\"";
      // Point 0 is left out of the outline; the polygon closes itself from the last point back to
      // point 1.
      for (std::size_t p = 1; p < ellipse.size(); ++p)
      {
         svg << point(ellipse[p][0], ellipse[p][1]) << " ";
      }
      svg << "\"/><text x=\"" << WIDTH - 24 << "\" y=\"34\" text-anchor=\"end\" fill=\"#2266cc\">"
          << Format(100.0 * mLine.coverage, "%g") << " % of the population</text>";
   }
   for (std::size_t f = 0; f < figures.size(); ++f)
   {
      // at() requires that every figure's targets hold stature and mass.
      const auto& t = figures[f].targets;
      svg << "<circle cx=\"" << Format(x(t.at("stature")), "%.1f") << "\" cy=\"" << Format(y(t.at("mass")), "%.1f")
          << "\" r=\"5\" fill=\"none\" stroke=\"#c33\" stroke-width=\"1.5\"><title>" << Escape(figures[f].id)
          << " target</title></circle>";
      const auto reachedMass = reached[f].measures.find("mass");
      // The reached dot is drawn only for an adapted figure whose mass is a number; its stature
      // comes from the entry Measure fills for every target key.
      if (reached[f].adapted && reachedMass != reached[f].measures.end() && !std::isnan(reachedMass->second))
      {
         svg << "<circle cx=\"" << Format(x(reached[f].measures.at("stature")), "%.1f") << "\" cy=\""
             << Format(y(reachedMass->second), "%.1f") << "\" r=\"2.5\" fill=\"#c33\"><title>"
             << Escape(figures[f].id) << " reached</title></circle>";
      }
      svg << "<text x=\"" << Format(x(t.at("stature")) + 7, "%.1f") << "\" y=\""
          << Format(y(t.at("mass")) - 6, "%.1f") << "\" fill=\"#c33\">" << Escape(figures[f].id) << "</text>";
   }
   svg << "</svg>";
   return svg.str();
}

std::string PopulationReport::FigureSection(const PopulationTargets::Figure& figure, const Reached& reached) const
{
   std::ostringstream html;
   // The heading's id, "figure-" plus the escaped id, lets the page be linked to each figure.
   html << "<h2 id=\"figure-" << Escape(figure.id) << "\">" << Escape(figure.id) << "</h2>";
   if (!reached.adapted)
   {
      html << "<p class=\"failed\">Not adapted: " << Escape(reached.problem) << "</p>";
   }
   html << "<div class=\"figure\"><table class=\"measures\"><tr><th>measure</th><th>target</th><th>reached</th>"
        << "<th>miss</th></tr>";
   for (const std::string& key : Morvex::MeasureTargetSolver::GetTargetKeys())
   {
      // at() requires each target key to be in the figure's targets; a key missing from reached
      // shows as a dash.
      const double target = figure.targets.at(key);
      const auto found = reached.measures.find(key);
      const double value = found == reached.measures.end() ? NAN : found->second;
      const char* format = IsLength(key) ? "%.4f m" : "%.2f kg";
      html << "<tr><td>" << key << "</td><td>" << Format(target, format) << "</td><td>" << Format(value, format)
           << "</td><td>" << (std::isnan(value) ? std::string("-") : Miss(key, target, value)) << "</td></tr>";
   }
   html << "</table>";
   if (reached.adapted)
   {
      // The canvas and the script element are paired through the figure id. Browsers do not run a
      // script of type application/octet-stream, so the Base64 text only serves as data.
      html << "<canvas width=\"300\" height=\"420\" data-figure=\"" << Escape(figure.id) << "\"></canvas>"
           << "<script type=\"application/octet-stream\" id=\"glb-" << Escape(figure.id) << "\">"
           << Base64(reached.glb) << "</script>";
   }
   html << "</div>";
   return html.str();
}

std::string PopulationReport::Title() const
{
   std::string form;
   auto join = [](const std::vector<std::string>& items) {
      std::string text;
      for (const std::string& item : items)
      {
         text += (text.empty() ? "" : ", ") + item;
      }
      return text;
   };
   // One form is chosen, in this order: percentiles, then boundary cases when more than zero are
   // asked, else a sample. Percentiles 5, 50 and 95 read "percentiles 5, 50, 95 of stature".
   if (!mLine.percentiles.empty())
   {
      std::vector<std::string> items;
      for (double p : mLine.percentiles)
      {
         items.push_back(Format(p, "%g"));
      }
      form = "percentiles " + join(items) + " of stature";
   }
   else if (mLine.boundary > 0)
   {
      form = std::to_string(mLine.boundary) + " boundary cases and the centre of " + join(mLine.keys) + ", " +
             Format(100.0 * mLine.coverage, "%g") + " % coverage";
   }
   else
   {
      form = std::to_string(mLine.sample) + " persons drawn with seed " + std::to_string(mLine.seed);
   }
   return mLine.population + ": " + form;
}

bool PopulationReport::Write(const std::vector<PopulationTargets::Figure>& figures, std::string& error)
{
   // Every figure is measured before any HTML is written, because Scatter needs all of them at
   // once.
   std::vector<Reached> reached;
   for (const PopulationTargets::Figure& figure : figures)
   {
      reached.push_back(Measure(figure.id));
   }
   std::ostringstream html;
   html << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" << Escape(Title())
        << "</title><style>" << STYLE << "</style></head><body>\n<h1>" << Escape(Title()) << "</h1>\n"
        << "<p>Made from " << Escape(mLine.input) << ". Targets are the population's values; the reached values are "
        << "measured on the saved figures. Tolerances: 1 mm for lengths, 0.5 % for girths and mass.</p>\n"
        << "<h2>Stature and mass</h2>\n" << Scatter(figures, reached)
        << "<p class=\"note\">Grey: persons drawn from the population's statistics. Circles: targets; dots: reached."
        << " The reached mass is the weight saved with the figure: the input's weight scaled by the body's volume."
        << "</p>\n";
   for (std::size_t f = 0; f < figures.size(); ++f)
   {
      html << FigureSection(figures[f], reached[f]) << "\n";
   }
   html << "<h2>Source</h2><p class=\"note\">" << Escape(mTargets.GetPopulation().GetDescription()) << "</p>\n"
        << "<script>" << ViewerScript() << "</script>\n<script>" << START << "</script>\n</body></html>\n";
   const std::string path = (fs::path(mLine.outDir) / REPORT).string();
   // Binary mode writes the "\n" line ends as they are.
   std::ofstream out(path, std::ios::binary);
   out << html.str();
   // Closing before the test makes errors that only appear when the file is flushed count as
   // failures.
   out.close();
   if (!out)
   {
      error = path + ": could not be written";
      return false;
   }
   return true;
}
