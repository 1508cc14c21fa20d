// The options of a generated password: its length and whether it holds symbols.
import { Checkbox } from "../../components/inputs";
import { Slider } from "../../components/Slider";

export interface GeneratorOptions {
  length: number;
  symbols: boolean;
}

export const kGeneratorDefaults: GeneratorOptions = { length: 20, symbols: true };

export function PasswordGeneratorOptions(props: { value: GeneratorOptions; onChange: (v: GeneratorOptions) => void }) {
  const { value } = props;
  return (
    <div className="generator-options">
      <div className="generator-length">
        <span aria-hidden="true">长度</span>
        <Slider
          min={8}
          max={64}
          step={1}
          value={value.length}
          label="长度"
          onValueChange={(length) => props.onChange({ ...value, length })}
        />
        <span className="mono generator-value">{value.length}</span>
      </div>
      <label className="check-row">
        <Checkbox checked={value.symbols} onCheckedChange={(symbols) => props.onChange({ ...value, symbols })} />
        <span>包含符号（!@#$%^&amp;* 等，个别网站不接受时关掉）</span>
      </label>
      <p className="field-note">
        {"大小写字母、数字" + (value.symbols ? "、符号" : "") +
          "各至少一个，去掉了 0 / O、1 / l / I 这些容易认错的字符。在本机生成后直接保存，并复制到剪贴板。"}
      </p>
    </div>
  );
}
